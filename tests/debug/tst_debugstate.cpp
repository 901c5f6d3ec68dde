// Saved states in the TI-82 window: saved at a stop, loaded after the program
// went on, the machine stands where it was saved; a file that holds no state
// says so and changes nothing. A watch follows each stop. A call stack entry
// double-clicked shows its line.

#include "debugfixture.h"

#include "debug/registerspane.h"
#include "debug/watchpane.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>

namespace {

// Milliseconds allowed for the first stop of each run, whose wait includes the build; later stops
// in the same session are given 5000 ms.
constexpr int BuildTimeout = 30000;

// BC is set to 1111h before the first marked nop and to 2222h before the second, so BC alone tells
// which of the two stops the machine stands at.
const QByteArray Program = "#include \"crash82.inc\"\n"
                           "\t.db \"state\",0\n"
                           "\tdi\n"
                           "\tld bc,1111h\n"
                           "\tnop ; first stop\n"
                           "\tld bc,2222h\n"
                           "\tnop ; second stop\n"
                           "\tei\n"
                           "\tret\n";

// Matches the File menu item by its exact text, the mnemonic ampersand included, and returns null
// when none matches, which the callers check with QVERIFY.
QAction *fileAction(DebugSession &session, const QString &text)
{
    for (QAction *action : session.window()->fileMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class tst_DebugState : public QObject {
    Q_OBJECT

private slots:
    void savedAtAStopLoadedLater()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("state.asm"), Program);
        QVERIFY(document);
        // lineOf gives a zero-based line: the window title shows it plus one, while the editor's
        // currentLine is compared with it as it is.
        const qint64 first = lineOf(Program, "first stop");
        const qint64 second = lineOf(Program, "second stop");
        f.session().toggleBreakpointAt(*document, first);
        f.session().toggleBreakpointAt(*document, second);
        QAction *save = fileAction(f.session(), QStringLiteral("&Save State..."));
        QAction *load = fileAction(f.session(), QStringLiteral("&Load State..."));
        QVERIFY(save && load);
        // Save State is off until the machine has stopped; it is checked again right after the
        // first stop.
        QVERIFY(!save->isEnabled());

        f.session().run(*document);
        const QString firstTitle = QStringLiteral("TI-82 - stopped at state.asm line %1").arg(first + 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), firstTitle, BuildTimeout);
        // The cycle count at the first stop is kept so that the load can be shown to restore the
        // machine's clock, not just its registers.
        const quint64 firstCycles = f.session().lastStop().cycles;
        QVERIFY(save->isEnabled());
        // A watch follows every stop.
        WatchPane *watches = f.session().window()->watches();
        // Column 2 of the watch table holds the value; the Word format writes BC in hex with an h
        // suffix, so the first stop reads 1111h.
        watches->addWatch(QStringLiteral("BC"), WatchExpression::Format::Word);
        QCOMPARE(watches->table()->item(0, 2)->text(), QStringLiteral("1111h"));

        const QString path = f.t.path(QStringLiteral("work/first.82state"));
        // The scripted dialogs answer the next file dialog with this path, so triggering the
        // action saves there without a user.
        f.t.dialogs().answerFileDialog(path);
        save->trigger();
        // The file is polled for because the save need not be done when trigger() returns.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);

        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at state.asm line %1").arg(second + 1),
                                  5000);
        // The registers pane writes BC bare, as 2222, while the watch adds the h.
        QCOMPARE(f.session().window()->registers()->value("BC"), QStringLiteral("2222"));
        QCOMPARE(watches->table()->item(0, 2)->text(), QStringLiteral("2222h"));

        f.t.dialogs().answerFileDialog(path);
        load->trigger();
        // Loading puts back all of the first stop: the title, BC at 1111, the same cycle count and
        // the caret on the first breakpoint's line.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), firstTitle, 5000);
        QCOMPARE(f.session().window()->registers()->value("BC"), QStringLiteral("1111"));
        QCOMPARE(f.session().lastStop().cycles, firstCycles);
        QCOMPARE(document->Text1->currentLine(), first);

        // It goes on from there as it did the first time.
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at state.asm line %1").arg(second + 1),
                                  5000);

        const QString bad = f.t.path(QStringLiteral("work/bad.82state"));
        // The length is given explicitly so that both bytes after the text, the NUL included, go
        // into the file; built from a plain C string, the bytes would end at the first NUL.
        writeFile(bad, QByteArray("Q82STATE\x02\x00", 10));
        f.t.dialogs().answerFileDialog(bad);
        load->trigger();
        // Exactly one message is expected, and the machine must still be at the second stop with
        // BC 2222.
        QTRY_COMPARE_WITH_TIMEOUT(f.t.dialogs().messages().size(), 1, 5000);
        QVERIFY2(f.t.dialogs().messages().first().text.contains("bad.82state: the saved state is cut short"),
                 qPrintable(f.t.dialogs().messages().first().text));
        QCOMPARE(f.session().window()->registers()->value("BC"), QStringLiteral("2222"));
        QCOMPARE(f.title(), QStringLiteral("TI-82 - stopped at state.asm line %1").arg(second + 1));

        // Ends the run before the fixture goes out of scope.
        f.session().stop();
    }

    void callStackEntryShowsItsLine()
    {
        const QByteArray program = "#include \"crash82.inc\"\n"
                                   "\t.db \"calls\",0\n"
                                   "\tcall outer ; the call\n"
                                   "\tret\n"
                                   "outer:\tnop ; stop here\n"
                                   "\tret\n";
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("calls.asm"), program);
        QVERIFY(document);
        const qint64 stop = lineOf(program, "stop here");
        f.session().toggleBreakpointAt(*document, stop);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at calls.asm line %1").arg(stop + 1),
                                  BuildTimeout);
        QListWidget *stack = f.session().window()->callStack();
        // Row 1 is taken to be the frame below the routine stopped in, and its line is the call to
        // outer.
        QVERIFY(stack->count() >= 2);
        // The caret is first moved to the start, so the comparison proves that the double-click
        // moved it.
        document->Text1->setCursorPosition(0, 0);
        // Emitting the signal stands in for a user's double-click on the entry.
        emit stack->itemDoubleClicked(stack->item(1));
        int line = -1, index = -1;
        document->Text1->getCursorPosition(&line, &index);
        QCOMPARE(line, int(lineOf(program, "the call")));
        f.session().stop();
    }
};

QTEST_MAIN(tst_DebugState)
#include "tst_debugstate.moc"
