// The debugger's commands on the caret's line and on the machine's state,
// in the real windows: Run to Cursor (from nothing built, and at a stop),
// Set Next Statement, a line without code, registers and memory edited at a
// stop changing what the program does next, a data breakpoint, and a step
// back through the history.

#include "debugfixture.h"

#include "debug/breakpointbook.h"
#include "debug/breakpointspane.h"
#include "debug/disassemblypane.h"
#include "debug/hextext.h"
#include "debug/memoryview.h"
#include "debug/registerspane.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Milliseconds allowed where a build may still have to run; waits after the program is built use
// 5000.
constexpr int BuildTimeout = 30000;

// Interrupts off: nothing but the program moves the registers.
const QByteArray Program = "#include \"crash82.inc\"\n"
                           "\t.db \"cmds\",0\n"
                           "\tdi\n"
                           "\tld a,1 ; set a\n"
                           "\tld b,a ; copy\n"
                           "\tld (result),a ; first store\n"
                           "\n"
                           "\tld a,2 ; skipped\n"
                           "\tld (result),a ; second store\n"
                           "\tnop ; the end\n"
                           "\tei\n"
                           "\tret\n"
                           "result:\t.db 0\n";

// Column 1 is past the line's leading tab. The markers are comments or instruction text, so the
// caret lands on that instruction's line.
void putCaret(frmNotePad *document, const QByteArray &marker)
{
    document->Text1->setCursorPosition(int(lineOf(Program, marker)), 1);
}

QString stoppedAt(const QByteArray &marker)
{
    return QStringLiteral("TI-82 - stopped at cmds.asm line %1").arg(lineOf(Program, marker) + 1);
}

} // namespace

class tst_DebugCommands : public QObject {
    Q_OBJECT

private:
    quint8 result(DebugFixture &f)
    {
        // The label is looked up in the source map and the optional dereferenced, so it may only
        // be called once a build has produced the map.
        const quint16 address = *f.session().sourceMap().label("result");
        // Reads the byte from the memory captured at the last stop, not from a running machine.
        return quint8(f.session().lastStop().memory.at(address));
    }

private slots:
    void runToCursorAndSetNextStatement()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        // Nothing built yet: built, started, and run to the line.
        putCaret(document, "first store");
        // With no build yet, the build runs first, so this wait uses BuildTimeout.
        f.session().runToCursor(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("first store"), BuildTimeout);
        // The high byte of BC is B. B = 1 shows that both "ld a,1" and "ld b,a" ran before the
        // stop.
        QCOMPARE(int(f.session().lastStop().registers.bc >> 8), 1);

        // The line is the next to run again: the store happens twice, harmlessly.
        putCaret(document, "second store");
        f.session().setNextStatement(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("second store"), 5000);
        // The caret follows the new next statement; currentLine and lineOf both count from 0.
        QCOMPARE(document->Text1->currentLine(), lineOf(Program, "second store"));
        // "ld a,2" was jumped over: A still 1 when the store runs.
        putCaret(document, "the end");
        // From a stop, nothing needs building, so 5 s suffices.
        f.session().runToCursor(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("the end"), 5000);
        QCOMPARE(result(f), quint8(1));

        // After the end: the program runs again, to the line.
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), 5000);
        putCaret(document, "copy");
        // Once the program has ended, run to cursor starts it again from its beginning.
        f.session().runToCursor(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("copy"), 5000);
        f.session().stop();
    }

    // Each row runs the test once: first with no build, then at a stop reached by run to cursor.
    void aLineWithoutCodeSaysSo_data()
    {
        QTest::addColumn<bool>("built");
        QTest::newRow("nothing built yet") << false;
        QTest::newRow("at a stop") << true;
    }

    void aLineWithoutCodeSaysSo()
    {
        QFETCH(bool, built);
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        if (built) {
            putCaret(document, "set a");
            f.session().runToCursor(*document);
            QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("set a"), BuildTimeout);
        }
        const int blank = int(lineOf(Program, "first store") + 1);
        document->Text1->setCursorPosition(blank, 0);
        f.session().runToCursor(*document);
        // The wait may have to cover a build in the first row before the message appears.
        QTRY_COMPARE_WITH_TIMEOUT(f.t.dialogs().messages().size(), 1, BuildTimeout);
        QVERIFY2(f.t.dialogs().messages().first().text.contains(
                     QStringLiteral("Line %1 of cmds.asm has no code").arg(blank + 1)),
                 qPrintable(f.t.dialogs().messages().first().text));
        // Nothing ran: the program stands where it was, or was never started.
        QCOMPARE(f.title(), built ? stoppedAt("set a") : QStringLiteral("TI-82"));
        if (built) {
            f.session().setNextStatement(*document);
            // At a stop, Set Next Statement on the same blank line is refused with a second
            // message.
            QCOMPARE(f.t.dialogs().messages().size(), 2);
            f.session().stop();
        }
    }

    void editedStateChangesWhatRunsNext()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        putCaret(document, "copy");
        f.session().runToCursor(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("copy"), BuildTimeout);
        RegistersPane *registers = f.session().window()->registers();
        QVERIFY(registers->editable());
        // At the stop before "copy", A is 1, so the first two hex digits of AF read "01".
        QCOMPARE(registers->value("AF").left(2), QStringLiteral("01"));
        // Only A changes; the F digits after the first two are kept as they were.
        QVERIFY(registers->edit("AF", QString("2A") + registers->value("AF").mid(2)));
        // The edit reaches the machine asynchronously, hence the wait until the stop's registers
        // show 0x2A.
        QTRY_COMPARE_WITH_TIMEOUT(int(f.session().lastStop().registers.af >> 8), 0x2A, 5000);
        f.session().stepOver();
        // Stepping over "ld b,a" copies the edited A into B.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("first store"), 5000);
        QCOMPARE(int(f.session().lastStop().registers.bc >> 8), 0x2A);
        // changed compares against the stop before the step: BC moved and DE did not.
        QVERIFY(registers->changed("BC"));
        QVERIFY(!registers->changed("DE"));

        // Memory written at a stop is what the program reads on.
        const quint16 address = *f.session().sourceMap().label("result");
        MemoryView *memory = f.session().window()->memory();
        QVERIFY(memory->showAt(QStringLiteral("result")));
        // Row 0, column 0 of the view shown at result is the byte at that label.
        QVERIFY(memory->edit(0, 0, QStringLiteral("77")));
        QTRY_COMPARE_WITH_TIMEOUT(result(f), quint8(0x77), 5000);
        // While it runs nothing can be edited.
        f.session().run(*document);
        // Worked through, the first store writes the edited A (2Ah) over the 77h, then "ld a,2"
        // and the second store write 2. The 2 checked below is therefore the program's last write,
        // not either edit.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), 5000);
        QVERIFY(!registers->editable());
        QVERIFY(!memory->edit(0, 0, QStringLiteral("12")));
        QCOMPARE(int(quint8(f.session().lastStop().memory.at(address))), 2);
    }

    void dataBreakpointAndStepBack()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        putCaret(document, "set a");
        f.session().runToCursor(*document);
        // BC is recorded before "ld a,1" and "ld b,a" run, for the comparison after two steps
        // back.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("set a"), BuildTimeout);
        const quint16 bcAtStart = f.session().lastStop().registers.bc;
        QString error;
        // The error text, filled only on refusal, becomes the failure message.
        QVERIFY2(f.session().window()->breakpoints()->addDataBreakpoint(ti82::DataBreakpoint::Kind::Write,
                                                                        QStringLiteral("result"), error),
                 qPrintable(error));
        // The first write to result is the first store, 01h.
        f.session().run(*document);
        // Stopped after the instruction that wrote, naming its line and what it wrote where.
        const quint16 address = *f.session().sourceMap().label("result");
        QTRY_VERIFY_WITH_TIMEOUT(f.title().contains("wrote"), 5000);
        QCOMPARE(f.title(), QStringLiteral("TI-82 - stopped after cmds.asm line %1: wrote 01h to ")
                                    .arg(lineOf(Program, "first store") + 1)
                                + hexAddress(address));
        // The store has already executed, so the next line to run, and the caret, is "skipped".
        QCOMPARE(document->Text1->currentLine(), lineOf(Program, "skipped"));
        QCOMPARE(result(f), quint8(1));

        // One instruction back: the store is undone.
        f.session().stepBack();
        // The stop is again before the first store, and result reads its earlier 0.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("first store"), 5000);
        QCOMPARE(result(f), quint8(0));
        f.session().stepBack();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("copy"), 5000);
        // Two steps back undo "ld b,a", so BC equals what it held before "copy" ran.
        QCOMPARE(f.session().lastStop().registers.bc, bcAtStart);
        f.session().stop();
    }

    void reverseContinueWalksBackToABreakpoint()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        // toggleBreakpointAt takes the 0-based line that lineOf returns.
        f.session().toggleBreakpointAt(*document, lineOf(Program, "copy"));
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("copy"), BuildTimeout);
        putCaret(document, "the end");
        f.session().runToCursor(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("the end"), 5000);
        // Both stores ran, the second writing 2.
        QCOMPARE(result(f), quint8(2));
        f.session().reverseContinue();
        // Walking backward stops at the first breakpoint met, the one on "copy".
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("copy"), 5000);
        // Memory as it was then: neither store has happened.
        QCOMPARE(result(f), quint8(0));
        f.session().stop();
    }

    void reverseContinueSaysWhenTheHistoryRunsOut()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        putCaret(document, "the end");
        f.session().runToCursor(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("the end"), BuildTimeout);
        // No breakpoint behind: the walk ends at the program's first
        // instruction, and says why it stands there.
        f.session().reverseContinue();
        // The marker "\tdi" finds the "di" line, the program's first instruction; the title adds
        // the reason to the usual stop text.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt("\tdi") + QStringLiteral(": no instruction left in the history"),
                                  5000);
        // The walk passed back over both stores, so result is 0 again.
        QCOMPARE(result(f), quint8(0));
        f.session().stop();
    }

    void breakpointsTabFollowsTheBook()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("cmds.asm"), Program);
        QVERIFY(document);
        const qint64 line = lineOf(Program, "copy");
        f.session().toggleBreakpointAt(*document, line);
        BreakpointsPane *pane = f.session().window()->breakpoints();
        QTableWidget *table = pane->sourceTable();
        // The table updates asynchronously after the book changes, hence the wait for the row.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 5000);
        QCOMPARE(table->item(0, BreakpointsPane::FileColumn)->text(), QStringLiteral("cmds.asm"));
        // The table shows lines from 1, one above the 0-based line given to toggleBreakpointAt.
        QCOMPARE(table->item(0, BreakpointsPane::LineColumn)->text(), QString::number(line + 1));
        QVERIFY(table->item(0, BreakpointsPane::ConditionColumn)->flags() & Qt::ItemIsEditable);

        // Switched off in the tab: the run goes past it.
        table->item(0, BreakpointsPane::EnabledColumn)->setCheckState(Qt::Unchecked);
        const QString file = f.session().breakpoints().files().first();
        // Unchecking the cell changes the book at once, without a wait.
        QVERIFY(!f.session().breakpoints().breakpoints(file).first().enabled);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);
        // The run must not reset the row's check box.
        QTRY_COMPARE_WITH_TIMEOUT(table->item(0, BreakpointsPane::EnabledColumn)->checkState(), Qt::Unchecked, 5000);

        // Removed from the tab: gone from the document too.
        table->selectRow(0);
        pane->removeButton()->click();
        // The row and the document's margin marker both go when the breakpoint is removed.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 0, 5000);
        QVERIFY(!document->Text1->hasBreakpoint(line));
    }

    void conditionsAndHitCountsFromTheTab_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("hitCount");
        QTest::addColumn<int>("stopsWithB");
        QTest::addColumn<bool>("error");
        // At each hit B is 5, 4, 3, 2 and then 1, because the breakpoint stops before the store in
        // each iteration.
        QTest::newRow("condition") << QStringLiteral("B = 2") << QString() << 2 << false;
        // Before the store: count holds the last iteration's B.
        QTest::newRow("label in memory") << QStringLiteral("(count) = 3") << QString() << 2 << false;
        // With no condition, hits are counted from the first, so the third hit is the one with B =
        // 3.
        QTest::newRow("hit count") << QString() << QStringLiteral("3") << 3 << false;
        // Counted only where the condition holds: B = 3, then B = 2.
        QTest::newRow("both") << QStringLiteral("B < 4") << QStringLiteral("2") << 2 << false;
        // Shown on the row, and the breakpoint stops at every hit.
        QTest::newRow("bad condition") << QStringLiteral("B = nolabel") << QString() << 5 << true;
    }

    void conditionsAndHitCountsFromTheTab()
    {
        QFETCH(QString, condition);
        QFETCH(QString, hitCount);
        QFETCH(int, stopsWithB);
        QFETCH(bool, error);
        // Counts B down from 5 with djnz; the breakpoint sits on the store, so each iteration is
        // one hit.
        const QByteArray program = "#include \"crash82.inc\"\n"
                                   "\t.db \"hits\",0\n"
                                   "\tdi\n"
                                   "\tld b,5\n"
                                   "loop:\tld a,b\n"
                                   "\tld (count),a ; counted\n"
                                   "\tdjnz loop\n"
                                   "\tei\n"
                                   "\tret\n"
                                   "count:\t.db 0\n";
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("hits.asm"), program);
        QVERIFY(document);
        f.session().toggleBreakpointAt(*document, lineOf(program, "counted"));
        QTableWidget *table = f.session().window()->breakpoints()->sourceTable();
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 5000);
        table->item(0, BreakpointsPane::ConditionColumn)->setText(condition);
        // The cell is awaited because the pane may rewrite it after the book takes the condition.
        QTRY_COMPARE_WITH_TIMEOUT(table->item(0, BreakpointsPane::ConditionColumn)->text(), condition, 5000);
        // An empty hit count reaches the book as 0, which is what QString().toUInt() gives.
        table->item(0, BreakpointsPane::HitCountColumn)->setText(hitCount);
        const QString file = f.session().breakpoints().files().first();
        QCOMPARE(f.session().breakpoints().breakpoints(file).first().condition, condition);
        QCOMPARE(f.session().breakpoints().breakpoints(file).first().hitCount, hitCount.toUInt());

        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(
            f.title(), QStringLiteral("TI-82 - stopped at hits.asm line %1").arg(lineOf(program, "counted") + 1),
            BuildTimeout);
        // B at the one stop tells which hit stopped the run.
        QCOMPARE(int(f.session().lastStop().registers.bc >> 8), stopsWithB);
        if (error)
            QTRY_VERIFY_WITH_TIMEOUT(
                table->item(0, BreakpointsPane::ErrorColumn)->text().contains(QLatin1String("nolabel")), 5000);
        else
            QCOMPARE(table->item(0, BreakpointsPane::ErrorColumn)->text(), QString());
        f.session().stop();
    }

    void aStopWithoutSourceShowsTheDisassembly()
    {
        // Code the program writes and jumps to: no source line where it stops.
        const QByteArray program = "#include \"crash82.inc\"\n"
                                   "\t.db \"dis\",0\n"
                                   "scratch\t.equ 9F00h\n"
                                   "\tdi\n"
                                   "\tld hl,0C93Ch\n"
                                   "\tld (scratch),hl\n"
                                   "\tjp scratch\n";
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("dis.asm"), program);
        QVERIFY(document);
        // The breakpoint holds the run before the jump, so the next step lands in code that has no
        // source line.
        f.session().toggleBreakpointAt(*document, lineOf(program, "jp scratch"));
        f.session().run(*document);
        QTRY_VERIFY_WITH_TIMEOUT(f.title().startsWith("TI-82 - stopped at dis.asm"), BuildTimeout);
        f.session().stepInto();
        // The address replaces file and line in the title, written with an h suffix.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at 9F00h"), 5000);
        DisassemblyPane *pane = f.session().window()->disassembly();
        // Reaching such a stop brings the disassembly pane to the front of the panes tab widget.
        QTRY_COMPARE_WITH_TIMEOUT(f.session().window()->panes()->currentWidget(), pane, 5000);
        QVERIFY(pane->pcRow() >= 0);
        // The table writes the address without the h suffix; the instruction is compared in lower
        // case.
        QCOMPARE(pane->table()->item(pane->pcRow(), DisassemblyPane::AddressColumn)->text(), QStringLiteral("9F00"));
        QCOMPARE(pane->table()->item(pane->pcRow(), DisassemblyPane::InstructionColumn)->text().toLower(),
                 QStringLiteral("inc a"));
        // Stepping goes on by instruction.
        f.session().stepInto();
        // One step advances one byte, so the instruction at 9F00h is one byte long.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at 9F01h"), 5000);
        f.session().stop();
    }
};

// Builds a main that creates the application and runs every private slot in order, each
// data-driven slot once per row.
QTEST_MAIN(tst_DebugCommands)
#include "tst_debugcommands.moc"
