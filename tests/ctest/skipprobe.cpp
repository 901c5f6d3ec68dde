// A Qt Test that skips one function and passes another, or with --fail
// fails a third besides: what CTest must call skipped, and failed.

#include <QTest>

namespace {

bool failing = false;

} // namespace

class SkipProbe : public QObject {
    Q_OBJECT

private slots:
    void passes() { QVERIFY(true); }
    void skips() { QSKIP("a tool this test needs is not installed"); }
    void failsWhenAsked() { QVERIFY(!failing); }
};

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "--fail") == 0)
            failing = true;
        else
            arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCoreApplication application(argc, argv);
    SkipProbe probe;
    return QTest::qExec(&probe, arguments);
}

#include "skipprobe.moc"
