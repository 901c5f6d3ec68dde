// The language engine's help in the real program under Xvfb: an undefined
// name typed is underlined once typing pauses, the mouse resting on an
// equate shows its value, the list of completions offers a label of an
// include, which Tab writes, and Enter with the list open ends the line.

#include "workfolder.h"
#include "xsession.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTest>

namespace {

const QByteArray include = "; Where the score is kept\n" // 1
                           "SCORE .equ 8100h\n"          // 2
                           "DrawBoard: ret\n";           // 3

const QByteArray game = "#include \"defs.inc\"\n" // 1
                        " .org 9104h\n"           // 2
                        "Start:\n"                // 3
                        " ld (SCORE),a\n"         // 4
                        " call DrawBoard\n"       // 5
                        " jr Start\n";            // 6

// The pixels of the error squiggle, right of the margins: its bounds, null when none shows.
QRect squiggle(const QImage &picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 24; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (qAbs(c.red() - 0xE0) < 12 && c.green() < 40 && c.blue() < 40)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Types the keys of text one by one, slowly enough for a loaded machine.
void typeSlowly(XSession &x, const QString &text)
{
    x.xdotool({"type", "--delay", "80", text});
}

} // namespace

class tst_E2eAssist : public QObject {
    Q_OBJECT

    const QString m_binary = qEnvironmentVariable("QUILLON_BINARY");

private slots:
    void squiggleHoverAndCompletion()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        QVERIFY2(folder.write("defs.inc", include), qPrintable(folder.problem()));
        QVERIFY2(folder.write("game.asm", game), qPrintable(folder.problem()));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({folder.path("game.asm")});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        // The source assembles cleanly: nothing is underlined in red.
        QTest::qWait(1000);
        QVERIFY(squiggle(x.grab(main)).isNull());

        // A line typed at the end with a name nothing defines, then a pause.
        x.xdotool({"key", "--delay", "100", "ctrl+End", "Return"});
        typeSlowly(x, " ld hl,Nowhere+SCORE");
        x.xdotool({"key", "Escape"}); // the list of names that start with SCORE
        QRect under;
        QVERIFY2(XSession::waitUntil([&] { return !(under = squiggle(x.grab(main))).isNull(); }, 30000),
                 "the undefined name was not underlined");

        // The mouse resting on SCORE, on the underlined line: the note (its
        // window named by its text) gives the equate's value. The squiggle
        // lies at the foot of the line, the margin's mark left of the text;
        // where SCORE stands depends on the font, so the mouse rests on each
        // place of the line in turn until the note comes.
        const int hoverY = under.bottom() - 7;
        QString note;
        for (int hoverX = under.left(); note.isEmpty() && hoverX < under.right() + 200; hoverX += 5) {
            x.xdotool({"mousemove", "--window", main, QString::number(hoverX), QString::number(hoverY)});
            note = x.waitForWindow(QStringLiteral("SCORE.*8100h"), 2000);
        }
        QVERIFY2(!note.isEmpty(),
                 qPrintable(QStringLiteral("no note with the value of SCORE on the line at y %1 from x %2")
                                .arg(hoverY)
                                .arg(under.left())));
        x.xdotool({"mousemove", "--window", main, "5", "5"});

        // The list of completions offers the include's label; Tab writes it.
        x.xdotool({"key", "--delay", "100", "Escape", "End", "Return"});
        const int windowsBefore = int(x.programWindows().size());
        typeSlowly(x, " call Draw");
        QVERIFY2(XSession::waitUntil([&] { return x.programWindows().size() > windowsBefore; }, 30000),
                 "no list of completions came");
        x.xdotool({"key", "Tab"});
        QString line;
        XSession::waitUntil(
            [&] {
                x.xdotool({"key", "--delay", "50", "Home", "shift+End", "ctrl+c"});
                line = x.clipboard();
                return line == QStringLiteral("call DrawBoard");
            },
            30000);
        QCOMPARE(line, QStringLiteral("call DrawBoard"));

        // In a new document the list opens by itself after the comma and a
        // pause; Enter still ends the line, as it would without the list.
        x.xdotool({"key", "--delay", "150", "alt+f", "n"});
        const int windowsNow = int(x.programWindows().size());
        typeSlowly(x, " ld a,b");
        QVERIFY2(XSession::waitUntil([&] { return x.programWindows().size() > windowsNow; }, 30000),
                 "the list did not open after the pause");
        x.xdotool({"key", "Return"});
        typeSlowly(x, " ret");
        x.xdotool({"key", "Return"});
        typeSlowly(x, ";end"); // the clipboard comes trimmed: a last line shows the line end before it
        QString text;
        XSession::waitUntil(
            [&] {
                x.xdotool({"key", "--delay", "50", "ctrl+Home", "shift+ctrl+End", "ctrl+c"});
                text = x.clipboard();
                text.remove(QLatin1Char('\r'));
                return text == QStringLiteral("ld a,b\n ret\n;end");
            },
            30000);
        QCOMPARE(text, QStringLiteral("ld a,b\n ret\n;end"));
    }
};

QTEST_GUILESS_MAIN(tst_E2eAssist)
#include "tst_e2e_assist.moc"
