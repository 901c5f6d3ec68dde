// F2 in the real program: a Z80 source opened through the real File > Open
// dialog, built by the real exec/crasm.bat, and the program file beside it.

#include "workfolder.h"
#include "xsession.h"

#include "../build/programfilecheck.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <functional>

namespace {

// The program started on x with its main window up, and source opened in
// it through File > Open, the path typed into the dialog's file name field.
// Returns the main window's id (empty, with the test failed, when a step did not come).
QString startAndOpen(XSession &x, const QString &source)
{
    const QString main = x.startToMainWindow();
    if (main.isEmpty()) {
        QTest::qFail(qPrintable(x.reason()), __FILE__, __LINE__);
        return {};
    }
    if (!x.openWithFileOpen(source)) {
        QTest::qFail(qPrintable(x.reason()), __FILE__, __LINE__);
        return {};
    }
    return main;
}

// The centre of the pixels of the picture within rows [top, bottom) that match.
QPoint centreOf(const QImage &picture, int top, int bottom, const std::function<bool(QColor)> &matches)
{
    qint64 sumX = 0, sumY = 0, count = 0;
    for (int y = qMax(0, top); y < qMin(bottom, picture.height()); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (matches(picture.pixelColor(x, y))) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    return count ? QPoint(int(sumX / count), int(sumY / count)) : QPoint(-1, -1);
}

} // namespace

class tst_E2eBuild : public QObject {
    Q_OBJECT

    // The program as built; each test starts a copy of it.
    const QString m_binary = qEnvironmentVariable("QUILLON_BINARY");

private slots:
    void openAndPressF2()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const QString source = folder.path("demo.asm");
        QVERIFY2(folder.write("defs.inc", "ORIGIN .equ 9104h\n"), qPrintable(folder.problem()));
        QVERIFY2(folder.write("demo.asm", "#include \"defs.inc\"\n .org ORIGIN\nstart ld a,5\n ret\n .end\n"),
                 qPrintable(folder.problem()));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = startAndOpen(x, source);
        if (main.isEmpty())
            return;

        x.xdotool({"key", "F2"});
        const QString target = folder.path("demo.82p");
        QVERIFY2(XSession::waitUntil([&] { return QFileInfo(target).size() > 0; }, 20000),
                 "no demo.82p beside the source after F2");
        QCOMPARE(crashProgramProblem(target, "Demo", QByteArray::fromHex("3E05 C9")), QString());
        // No message box (they carry the program's title) came up.
        QCOMPARE(x.windows(QStringLiteral("^Quillon 82$")).size(), 1);
    }

    void doubleClickAnErrorInTheBuildPane()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const QString source = folder.path("typo.asm");
        QVERIFY2(folder.write("typo.asm", " .org 9104h\n ld a,1\n lb b,2\n ret\n"), qPrintable(folder.problem()));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = startAndOpen(x, source);
        if (main.isEmpty())
            return;

        // The failed build's message box comes up over the pane; OK closes it.
        x.xdotool({"key", "F2"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() == 2; }, 20000),
                 "no message box for the failed build");
        x.xdotool({"key", "Return"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() == 1; }, 5000),
                 "the message box stayed");
        QVERIFY(!QFile::exists(folder.path("typo.82p")));

        // The pane's last line, the outcome, is dark red; the error line just
        // above it is the one marked in the link colour. The pane is in the
        // window's lower half; the upper half shows the document, whose own
        // error mark is red too.
        QPoint outcome, error;
        QVERIFY2(XSession::waitUntil(
                     [&] {
                         const QImage picture = x.grab(main);
                         outcome = centreOf(picture, picture.height() / 2, picture.height(),
                                            [](QColor c) { return c.red() > 140 && c.green() < 40 && c.blue() < 40; });
                         if (outcome.y() < 0)
                             return false;
                         error = centreOf(picture, outcome.y() - 80, outcome.y() - 6, [](QColor c) {
                             return c.blue() > c.red() + 80 && c.blue() > c.green() + 40;
                         });
                         return error.y() >= 0;
                     },
                     5000),
                 "the Build pane shows no outcome with a marked error above it");

        x.xdotool({"mousemove", "--window", main, QString::number(error.x()), QString::number(error.y())});
        x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        QTest::qWait(500);
        // The error's line is selected in the document and has the focus: a
        // marker typed now replaces that line's text, and is saved.
        x.xdotool({"type", "--delay", "30", "XMARK"});
        x.xdotool({"key", "--delay", "150", "alt+f", "s"});
        QVERIFY2(XSession::waitUntil(
                     [&] {
                         QFile file(source);
                         return file.open(QIODevice::ReadOnly) && file.readAll().contains("XMARK");
                     },
                     5000),
                 "the marker did not reach the file");
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(" .org 9104h\n ld a,1\nXMARK\n ret\n"));
    }
};

QTEST_GUILESS_MAIN(tst_E2eBuild)
#include "tst_e2e_build.moc"
