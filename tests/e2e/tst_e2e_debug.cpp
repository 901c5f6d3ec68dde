// F5 and the debugger in the real program under Xvfb: a breakpoint set with
// F9, the run stopping there (the TI-82 window's title says the line), F10 to
// the next line, F5 on into a loop that never ends while the editor still
// answers its menus, and Shift+F5 ending it. Keys typed into the TI-82
// window reach the calculator and never a document.

#include "workfolder.h"
#include "xsession.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

const QByteArray program = "#include \"crash82.inc\"\n" // 1
                           "\t.db \"loop\",0\n"         // 2
                           "start:\tld a,1\n"           // 3
                           "\tld b,2\n"                 // 4: the breakpoint
                           "\tld c,3\n"                 // 5
                           "forever:\tinc a\n"          // 6
                           "\tjr forever\n";            // 7

// Ends when it has read DOWN and then UP.
const QByteArray keysProgram = "#include \"crash82.inc\"\n"
                               "\t.db \"keys\",0\n"
                               "start:\tld a,1\n"
                               "waitDown:\tcall GET_KEY\n"
                               "\tcp G_DOWN\n"
                               "\tjr nz,waitDown\n"
                               "waitUp:\tcall GET_KEY\n"
                               "\tcp G_UP\n"
                               "\tjr nz,waitUp\n"
                               "\tret\n";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A point inside the calculator's screen in a picture of the TI-82 window:
// the middle of the leftmost long run of one colour other than the window's
// own, on a row near the top (the screen stands there, left of the panes).
QPoint screenPoint(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QRgb background = picture.pixel(2, 2);
    for (int y = 30; y < qMin(picture.height(), 120); y += 10) {
        int runStart = 0;
        for (int x = 1; x <= picture.width(); ++x) {
            if (x < picture.width() && picture.pixel(x, y) == picture.pixel(runStart, y))
                continue;
            if (x - runStart >= 150 && picture.pixel(runStart, y) != background)
                return {(runStart + x) / 2, y};
            runStart = x;
        }
    }
    return {};
}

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
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        QVERIFY2(folder.write("loop.asm", program), qPrintable(folder.problem()));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({folder.path("loop.asm")});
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

    void keysInTheTi82WindowStayThere()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const QString source = folder.path("keys.asm");
        QVERIFY2(folder.write("keys.asm", keysProgram), qPrintable(folder.problem()));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({source});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));

        // A word selected in the source (the label on line 3), then F5.
        x.xdotool({"key", "--delay", "100", "Down", "Down", "ctrl+shift+Right", "F5"});
        const QString ti82 = x.waitForWindow(QStringLiteral("^TI-82 - running$"), 30000);
        QVERIFY2(!ti82.isEmpty(), qPrintable(x.windows(QStringLiteral("^TI-82")).join(',')));
        const QString program = folder.path("keys.82p");
        QVERIFY(XSession::waitUntil([&] { return QFile::exists(program); }, 5000));
        // A build would write it again.
        QVERIFY(QFile::remove(program));

        QPoint screen;
        QVERIFY2(XSession::waitUntil([&] { return !(screen = screenPoint(x.grab(ti82))).isNull(); }, 5000),
                 "the calculator's screen was not found in the TI-82 window");
        const auto clickAt = [&](const QPoint &point) {
            x.xdotool({"mousemove", "--window", ti82, QString::number(point.x()), QString::number(point.y())});
            x.xdotool({"click", "1"});
        };
        clickAt(screen);
        QVERIFY2(XSession::waitUntil([&] { return x.xdotool({"getactivewindow"}) == ti82; }, 5000),
                 "a click on the screen did not activate the TI-82 window");
        x.xdotool({"key", "--delay", "150", "Delete", "F2", "F3"});

        // Nothing of the document's: no Find, no build; given the time both take to show.
        QVERIFY2(!XSession::waitUntil([&] { return !x.windows(QStringLiteral("^Find")).isEmpty(); }, 3000),
                 "F3 in the TI-82 window opened Find");
        QVERIFY2(!QFile::exists(program), "F2 in the TI-82 window built the document");
        QCOMPARE(x.windows(QStringLiteral("^TI-82 - running$")), QStringList{ti82});

        // Down after a click on the registers (the right half), Up after one on the screen.
        const QImage picture = x.grab(ti82);
        clickAt(QPoint(picture.width() * 3 / 4, picture.height() / 3));
        x.xdotool({"key", "Down"});
        clickAt(screen);
        x.xdotool({"key", "Up"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^TI-82 - ended$"), 10000).isEmpty(),
                 "Down and Up did not both reach the program");

        // Saved now, the document still holds the selected word: the file
        // stays as it was (a changed document would be written at once).
        x.xdotool({"windowactivate", "--sync", main});
        x.xdotool({"key", "ctrl+s"});
        QVERIFY2(!XSession::waitUntil([&] { return readFile(source) != keysProgram; }, 3000),
                 "a key typed into the TI-82 window changed the document");
    }
};

QTEST_MAIN(tst_E2eDebug)
#include "tst_e2e_debug.moc"
