// The debugger's newer commands in the real program under Xvfb: Ctrl+F10
// runs to the caret's line; a register edited in the TI-82 window while the
// program stands still changes what the program does next.

#include "workfolder.h"
#include "xsession.h"

#include <QColor>
#include <QImage>
#include <QTest>

namespace {

// Ends only when A holds 42 at `check`; else it loops for ever.
const QByteArray program = "#include \"crash82.inc\"\n" // 1
                           "\t.db \"edit\",0\n"         // 2
                           "start:\tld a,5Ah\n"         // 3
                           "\tnop\n"                    // 4
                           "check:\tcp 42\n"            // 5
                           "\tjr z,done\n"              // 6
                           "forever:\tjr forever\n"     // 7
                           "done:\tret\n";              // 8

// The topmost row marked as changed in the right half of the TI-82 window
// (the registers pane), as a point inside its value cell; null when none.
QPoint changedRegister(const QImage &picture)
{
    if (picture.isNull())
        return {};
    for (int y = 0; y < picture.height(); ++y) {
        int first = -1, last = -1;
        for (int x = picture.width() / 2; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The style's highlight: a clear blue.
            if (c.blue() > 150 && c.red() < 120 && c.blue() - c.red() > 80) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0 && last - first > 60)
            return {first + (last - first) * 3 / 4, y + 4};
    }
    return {};
}

} // namespace

class tst_E2eDebugCommands : public QObject {
    Q_OBJECT

    const QString m_binary = qEnvironmentVariable("QUILLON_BINARY");

private slots:
    void runToCursorThenARegisterEdited()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        QVERIFY2(folder.write("edit.asm", program), qPrintable(folder.problem()));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({folder.path("edit.asm")});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));

        // Nothing built yet: Ctrl+F10 on line 3 builds, runs and stops there.
        x.xdotool({"key", "--delay", "100", "Down", "Down", "ctrl+F10"});
        const QString ti82 = x.waitForWindow(QStringLiteral("^TI-82 - stopped at edit\\.asm line 3$"), 30000);
        QVERIFY2(!ti82.isEmpty(), qPrintable(x.windows(QStringLiteral("^TI-82")).join(',')));
        // One line on: A has changed, and its row (the first) is marked.
        x.xdotool({"windowactivate", "--sync", main});
        x.xdotool({"key", "F10"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^TI-82 - stopped at edit\\.asm line 4$"), 5000).isEmpty(),
                 "F10 did not step to line 4");

        // A normal window now, the TI-82 window went behind the document's:
        // bring it forward to see and click its registers.
        x.xdotool({"windowactivate", "--sync", ti82});
        QPoint cell;
        QVERIFY2(XSession::waitUntil([&] { return !(cell = changedRegister(x.grab(ti82))).isNull(); }, 5000),
                 "no register is marked as changed");
        x.xdotool({"mousemove", "--window", ti82, QString::number(cell.x()), QString::number(cell.y())});
        x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        // The cell's editor has the text selected: typed over, A is 42 (2Ah).
        x.xdotool({"key", "--delay", "80", "ctrl+a", "2", "a", "0", "0", "Return"});

        // On from here: with A = 42 the program returns; left alone it would loop.
        x.xdotool({"key", "F5"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^TI-82 - ended$"), 10000).isEmpty(),
                 qPrintable(QStringLiteral("the edited A did not reach the program: ")
                            + x.windows(QStringLiteral("^TI-82")).join(',')));
    }
};

QTEST_MAIN(tst_E2eDebugCommands)
#include "tst_e2e_debugcommands.moc"
