// F5 and the debugger in the real program under Xvfb: a breakpoint set with
// F9, the run stopping there (the TI-82 window's title says the line), F10 to
// the next line, F5 on into a loop that never ends while the editor still
// answers its menus, and Shift+F5 ending it.

#include "xsession.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(data), data.size());
}

const QByteArray program = "#include \"crash82.inc\"\n" // 1
                           "\t.db \"loop\",0\n"         // 2
                           "start:\tld a,1\n"           // 3
                           "\tld b,2\n"                 // 4: the breakpoint
                           "\tld c,3\n"                 // 5
                           "forever:\tinc a\n"          // 6
                           "\tjr forever\n";            // 7

// The mean height of the current line's yellow arrow in picture; -1 when none shows.
int markerY(const QImage &picture)
{
    qint64 sum = 0, count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 220 && c.green() > 180 && c.green() < 230 && c.blue() < 80) {
                sum += y;
                ++count;
            }
        }
    }
    return count ? int(sum / count) : -1;
}

} // namespace

class tst_E2eDebug : public QObject {
    Q_OBJECT

    const QString m_binary = qEnvironmentVariable("QUILLON_BINARY");

private slots:
    void breakpointStepContinueStop()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString why;
        QVERIFY2(XSession::installProgram(folder.filePath("program"), m_binary, &why), qPrintable(why));
        const QString work = folder.filePath("work");
        QVERIFY(QDir().mkpath(work));
        writeFile(work + "/loop.asm", program);

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({work + "/loop.asm"});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));

        // The caret starts on line 1: three lines down is line 4.
        x.xdotool({"key", "--delay", "100", "Down", "Down", "Down", "F9", "F5"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^TI-82 - stopped at loop\\.asm line 4$"), 30000).isEmpty(),
                 qPrintable(x.windows(QStringLiteral("^TI-82")).join(',')));
        x.xdotool({"windowactivate", "--sync", main});
        int marked = -1;
        QVERIFY2(XSession::waitUntil([&] { return (marked = markerY(x.grab(main))) >= 0; }, 5000),
                 "no line is marked as the current one");

        x.xdotool({"key", "F10"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^TI-82 - stopped at loop\\.asm line 5$"), 5000).isEmpty(),
                 "F10 did not move to line 5");
        QVERIFY2(XSession::waitUntil([&] { return markerY(x.grab(main)) > marked; }, 5000),
                 "the mark did not move down to the next line");

        x.xdotool({"key", "F5"});
        const QString running = x.waitForWindow(QStringLiteral("^TI-82 - running$"), 5000);
        QVERIFY2(!running.isEmpty(), "F5 did not continue");

        // The endless loop leaves the editor answering: the Compile menu opens and closes.
        const int windowsBefore = int(x.programWindows().size());
        x.xdotool({"key", "--delay", "150", "alt+c"});
        QVERIFY2(XSession::waitUntil([&] { return int(x.programWindows().size()) > windowsBefore; }, 5000),
                 "the Compile menu did not open while the program runs");
        x.xdotool({"key", "Escape"});
        QVERIFY2(XSession::waitUntil([&] { return int(x.programWindows().size()) == windowsBefore; }, 5000),
                 "the Compile menu did not close");
        QVERIFY(!x.windows(QStringLiteral("^TI-82 - running$")).isEmpty());

        x.xdotool({"windowactivate", "--sync", main});
        x.xdotool({"key", "shift+F5"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^TI-82 - stopped: "), 5000).isEmpty(), "Shift+F5 did not stop");
    }
};

QTEST_MAIN(tst_E2eDebug)
#include "tst_e2e_debug.moc"
