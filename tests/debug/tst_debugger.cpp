// The debugger in the real windows: breakpoints, the registers pane, the
// memory view, the call stack and the cycle counter at a stop of a small
// program; each PC key reaching the program as its calculator key; the
// TI-82 window's title in each state.

#include "debugfixture.h"

#include "debug/lcdview.h"
#include "debug/memoryview.h"
#include "debug/registerspane.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "ti82/keypad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Qt Test cases that build small Z80 programs through a DebugFixture, run them in the TI-82
// window, and check what the debugger shows. Most cases make their own fixture, open the source,
// set breakpoints, call run, then poll the window title until it names the expected stop, line or
// end state. They then read the registers pane, memory view, call stack and cycle counter. The key
// tests instead share one echo program that keeps running across slots, so they depend on
// declaration order and on the count kept in m_seen. BuildTimeout covers the first run, which
// assembles; later stops use 5 s.
constexpr int BuildTimeout = 30000;

// Interrupts off, so the cycles between the two stops are the instructions' own.
const QByteArray registersProgram = "#include \"crash82.inc\"\n"
                                    "\t.db \"regs\",0\n"
                                    "start:\tdi\n"
                                    "\tld a,12h\n"
                                    "\tld bc,3456h\n"
                                    "\tld de,789Ah\n"
                                    "\tld hl,data\n"
                                    "\tld ix,0BCDEh\n"
                                    "\tcall outer ; first stop\n"
                                    "\tei\n"
                                    "\tret\n"
                                    "outer:\tld (hl),0A5h\n"
                                    "\tcall inner\n"
                                    "\tret\n"
                                    "inner:\txor a\n"
                                    "\tscf\n"
                                    "\tnop ; second stop\n"
                                    "\tret\n"
                                    "data:\t.db 0,0,0,0,0,0,0,0\n";

// Every key GET_KEY reports goes into `echo`, its count into `count`.
const QByteArray echoProgram = "#include \"crash82.inc\"\n"
                               "\t.db \"echo\",0\n"
                               "\tld hl,echo\n"
                               "loop:\tpush hl\n"
                               "\tcall GET_KEY\n"
                               "\tpop hl\n"
                               "\tor a\n"
                               "\tjr z,loop\n"
                               "\tld (hl),a\n"
                               "\tinc hl\n"
                               "\tld a,(count)\n"
                               "\tinc a\n"
                               "\tld (count),a\n"
                               "\tjr loop\n"
                               "count:\t.db 0\n"
                               "echo:\t.fill 100,0\n";

} // namespace

class tst_Debugger : public QObject {
    Q_OBJECT

private slots:
    // Sets breakpoints at the call to outer and at the nop in inner, runs to each in turn, and
    // checks the machine state at the second stop.
    void stopsAtBreakpointsAndShowsTheMachine()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("regs.asm"), registersProgram);
        QVERIFY(document);
        // lineOf gives a 0-based line while the title counts from 1, hence the +1 in every title
        // compared below.
        const qint64 first = lineOf(registersProgram, "first stop");
        const qint64 second = lineOf(registersProgram, "second stop");
        f.session().toggleBreakpointAt(*document, first);
        f.session().toggleBreakpointAt(*document, second);
        QCOMPARE(document->Text1->breakpointLines(), (QList<qint64>{first, second}));

        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at regs.asm line %1").arg(first + 1),
                                  BuildTimeout);
        // A build or run error would show up as a message dialog; the first one's text is printed
        // if any appear.
        QVERIFY2(f.t.dialogs().messages().isEmpty(), qPrintable(f.t.dialogs().messages().value(0).text));
        QCOMPARE(document->Text1->currentLine(), first);
        // Taken while stopped before call outer, so the difference at the next stop covers exactly
        // the five instructions up to the nop.
        const quint64 firstCycles = f.session().lastStop().cycles;

        f.session().run(*document); // F5 while stopped continues
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at regs.asm line %1").arg(second + 1),
                                  5000);
        QCOMPARE(document->Text1->currentLine(), second);

        RegistersPane *registers = f.session().window()->registers();
        const quint16 data = *f.session().sourceMap().label(QStringLiteral("data"));
        QCOMPARE(registers->value("BC"), QStringLiteral("3456"));
        QCOMPARE(registers->value("DE"), QStringLiteral("789A"));
        // HL was loaded with the address of data and nothing reloads it, so it must still equal
        // that label's value in upper-case hex without leading zeros.
        QCOMPARE(registers->value("HL"), QString::number(data, 16).toUpper());
        QCOMPARE(registers->value("IX"), QStringLiteral("BCDE"));
        // xor a cleared A, and A is the high byte of AF, so the first two hex digits are 00.
        QCOMPARE(registers->value("AF").left(2), QStringLiteral("00"));
        // xor a and scf are one byte each, so the nop the second stop halts before lies at
        // inner+2.
        QCOMPARE(registers->value("PC"),
                 QString::number(*f.session().sourceMap().label(QStringLiteral("inner")) + 2, 16).toUpper());
        // xor a: zero, even parity; scf: carry.
        QCOMPARE(registers->value("S sign"), QStringLiteral("0"));
        QCOMPARE(registers->value("Z zero"), QStringLiteral("1"));
        QCOMPARE(registers->value("H half carry"), QStringLiteral("0"));
        QCOMPARE(registers->value("P/V parity/overflow"), QStringLiteral("1"));
        QCOMPARE(registers->value("N subtract"), QStringLiteral("0"));
        QCOMPARE(registers->value("C carry"), QStringLiteral("1"));
        // The program ran di before the call, so interrupts are still off at this stop.
        QCOMPARE(registers->value("IFF1"), QStringLiteral("0"));
        QCOMPARE(registers->value("IM"), QStringLiteral("1"));

        MemoryView *memory = f.session().window()->memory();
        // showAt takes a label here and a register name below; both resolve to data because HL
        // still points there.
        QVERIFY(memory->showAt(QStringLiteral("data")));
        QCOMPARE(memory->start(), data);
        // Only the first byte of data was written, by ld (hl),0A5h in outer, so only it is marked
        // changed and shown bracketed.
        QVERIFY(memory->changed(data));
        QVERIFY(!memory->changed(quint16(data + 1)));
        QVERIFY2(memory->rowText(0).contains(QStringLiteral("[A5] 00 ")), qPrintable(memory->rowText(0)));
        QVERIFY(memory->showAt(QStringLiteral("HL")));
        QCOMPARE(memory->start(), data);

        QListWidget *stack = f.session().window()->callStack();
        QStringList frames;
        for (int row = 0; row < stack->count(); ++row)
            frames << stack->item(row)->text();
        // Each frame names the call instruction, not the return address: call inner follows the
        // 2-byte ld (hl),n in outer, and call outer follows 16 bytes of di, ld a, ld bc, ld de, ld
        // hl and the 4-byte ld ix in start.
        QCOMPARE(frames.mid(0, 3), (QStringList{"inner+2", "outer+2", "start+16"}));

        // call outer 17, ld (hl),n 10, call inner 17, xor a 4, scf 4.
        QCOMPARE(f.session().lastStop().cycles - firstCycles, quint64(52));
        QCOMPARE(f.session().cycleCounter()->text(),
                 QStringLiteral("Cycles: %1 (+52 since the last stop)").arg(f.session().lastStop().cycles));

        // A stop ordered by the user ends the session, so the title gives the reason and the
        // editor's current-line marker is cleared to -1.
        f.session().stop();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped: stopped by the user"), 5000);
        QCOMPARE(document->Text1->currentLine(), -1);
    }

    // kind selects the command: 0 steps into, 1 steps over, 2 steps out. from and to are
    // substrings that lineOf turns into line numbers.
    void stepsBySourceLine_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("into a call") << 0 << QByteArray("call outer") << QByteArray("outer:");
        QTest::newRow("over a call") << 1 << QByteArray("call outer") << QByteArray("\tei");
        QTest::newRow("over a plain line") << 1 << QByteArray("ld bc,") << QByteArray("ld de,");
        // The text spans outer's ret and the label that follows it, so it picks out the line just
        // after call inner rather than the other ret lines in the program.
        QTest::newRow("out of a call") << 2 << QByteArray("\tscf") << QByteArray("\tret\ninner");
    }

    // Stops at the from line through a breakpoint, issues one step command, and expects the stop
    // and the editor's current line at the to line.
    void stepsBySourceLine()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("regs.asm"), registersProgram);
        QVERIFY(document);
        f.session().toggleBreakpointAt(*document, lineOf(registersProgram, from));
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(
            f.title(), QStringLiteral("TI-82 - stopped at regs.asm line %1").arg(lineOf(registersProgram, from) + 1),
            BuildTimeout);
        if (kind == 0)
            f.session().stepInto();
        else if (kind == 1)
            f.session().stepOver();
        else
            f.session().stepOut();
        QTRY_COMPARE_WITH_TIMEOUT(
            f.title(), QStringLiteral("TI-82 - stopped at regs.asm line %1").arg(lineOf(registersProgram, to) + 1),
            5000);
        QCOMPARE(document->Text1->currentLine(), lineOf(registersProgram, to));
    }

    // Each row gives a body after the common header, the breakpoint line, whether to step over
    // once, and the line where the final stop must be.
    void stopsWhereItShould_data()
    {
        // A breakpoint is checked before every instruction but the one a
        // command resumes from: the program's first, one just after a
        // slice of the machine's thread, the return of a call that lasts
        // as long as a slice.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("breakAt");
        QTest::addColumn<bool>("stepOver");
        QTest::addColumn<QByteArray>("stopAt");
        // The loop costs 23 889 T-states: 918 passes of dec bc 6, ld a,b 4, or c 4 and a taken jr
        // 12, that is 26 each, plus a last pass of 21 with jr not taken.
        const QByteArray wait = "\tld bc,919\n"
                                "Wait:\tdec bc\n"
                                "\tld a,b\n"
                                "\tor c\n"
                                "\tjr nz,Wait\n";
        QTest::newRow("the first instruction")
            << QByteArray("\tld a,1 ; here\n\tret\n") << QByteArray("; here") << false << QByteArray("; here");
        // The 26 NOPs after the wait set where ld a,42 falls relative to the end of a slice.
        QTest::newRow("after a slice of waiting") << wait + "\t.fill 26,0\nMark:\tld a,42\n\tret\n"
                                                  << QByteArray("Mark:") << false << QByteArray("Mark:");
        // CALL 17, LD BC 10, the wait 23 889, 16 NOPs, INC HL 6, RET 10: 24 002.
        QTest::newRow("over a call of a slice")
            << "\tcall Sub ; here\nAfter:\tld a,1\n\tret\nSub:" + wait + "\t.fill 16,0\n\tinc hl\n\tret\n"
            << QByteArray("; here") << true << QByteArray("After:");
    }

    void stopsWhereItShould()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, breakAt);
        QFETCH(bool, stepOver);
        QFETCH(QByteArray, stopAt);
        DebugFixture f;
        f.installBatch();
        // Prefixes the row's body with the crash82.inc include and the program's name string, as
        // every program in this file starts.
        const QByteArray source = "#include \"crash82.inc\"\n\t.db \"edge\",0\n" + body;
        frmNotePad *document = f.open(QStringLiteral("edge.asm"), source);
        QVERIFY(document);
        f.session().toggleBreakpointAt(*document, lineOf(source, breakAt));
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(
            f.title(), QStringLiteral("TI-82 - stopped at edge.asm line %1").arg(lineOf(source, breakAt) + 1),
            BuildTimeout);
        // Without a step, the stop at the breakpoint itself must already be the expected line.
        if (stepOver) {
            f.session().stepOver();
            QTRY_COMPARE_WITH_TIMEOUT(
                f.title(), QStringLiteral("TI-82 - stopped at edge.asm line %1").arg(lineOf(source, stopAt) + 1), 5000);
        }
        QCOMPARE(document->Text1->currentLine(), lineOf(source, stopAt));
    }

    // The breakpoint sits on the first line of util.asm, which main.asm includes and calls twice,
    // so the same title marks both stops.
    void f5InAnIncludeRunsTheProgram()
    {
        DebugFixture f;
        f.installBatch();
        const QByteArray util = "twice:\tadd a,a\n\tret\n";
        const QByteArray program = "#include \"crash82.inc\"\n\t.db \"main\",0\n\tld a,3\n\tcall twice\n"
                                   "\tcall twice\n\tret\n#include \"util.asm\"\n";
        frmNotePad *include = f.open(QStringLiteral("util.asm"), util);
        frmNotePad *document = f.open(QStringLiteral("main.asm"), program);
        QVERIFY(include && document);
        f.session().toggleBreakpointAt(*include, 0);
        f.session().run(*document);
        const QString stopped = QStringLiteral("TI-82 - stopped at util.asm line 1");
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stopped, BuildTimeout);
        const quint64 first = f.session().lastStop().cycles;

        // F5 pressed in the include continues the program, to the second call.
        f.session().run(*include);
        // The title stays the same for both stops, so the rising cycle count is what shows that
        // the second stop was reached.
        QTRY_VERIFY_WITH_TIMEOUT(f.session().lastStop().cycles > first, 5000);
        QCOMPARE(f.title(), stopped);
        // A starts at 3 and the first call to twice doubled it, so A is 6 at the entry of the
        // second call.
        QCOMPARE(int(f.session().lastStop().registers.af >> 8), 6);
        f.session().run(*include);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), 5000);
        // Ended, F5 in the include runs the program again.
        f.session().run(*include);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stopped, BuildTimeout);
        // The include was never assembled on its own: run from it builds and starts main.asm.
        QVERIFY(!QFile::exists(f.t.path(QStringLiteral("work/util.82p"))));
        QVERIFY2(f.t.dialogs().messages().isEmpty(), qPrintable(f.t.dialogs().messages().value(0).text));
    }

    // util.asm exists only on disk, so stepping into twice must open it as a new document with its
    // marker set and no text selected.
    void anIncludeOpenedAtAStopHasNothingSelected()
    {
        DebugFixture f;
        f.installBatch();
        writeFile(f.t.path(QStringLiteral("work/util.asm")), "twice:\tadd a,a\n\tret\n");
        const QByteArray program = "#include \"crash82.inc\"\n\t.db \"main\",0\n\tld a,3\n\tcall twice ; here\n"
                                   "\tret\n#include \"util.asm\"\n";
        frmNotePad *document = f.open(QStringLiteral("main.asm"), program);
        QVERIFY(document);
        f.session().toggleBreakpointAt(*document, lineOf(program, "; here"));
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at main.asm line 4"), BuildTimeout);
        f.session().stepInto();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at util.asm line 1"), 5000);
        frmNotePad *include = f.t.mdi().activeDocument();
        QVERIFY(include && include != document);
        QCOMPARE(include->Text1->currentLine(), 0);
        QVERIFY(!include->Text1->hasSelectedText());
    }

    // Each row gives a program body and the start of the title expected once it stops or ends.
    void titleSaysTheState_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::newRow("returned to CrASH") << QByteArray("\tld a,1\n\tret\n") << QStringLiteral("TI-82 - ended");
        QTest::newRow("jumped into the ROM")
            << QByteArray("\tjp 1234h\n")
            << QStringLiteral("TI-82 - stopped: the program jumped into the calculator's ROM at 1234h");
        QTest::newRow("HALT with interrupts off")
            << QByteArray("\tdi\n\thalt\n") << QStringLiteral("TI-82 - stopped: ");
    }

    void titleSaysTheState()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("state.asm"),
                                      "#include \"crash82.inc\"\n\t.db \"state\",0\n" + body);
        QVERIFY(document);
        f.session().run(*document);
        // startsWith lets the HALT row pass whatever reason follows, and the other rows match
        // their whole title.
        QTRY_VERIFY2_WITH_TIMEOUT(f.title().startsWith(title), qPrintable(f.title()), BuildTimeout);
        QVERIFY(f.session().window()->isVisible());
        // Besides the title, the window must be shown and its screen must have received at least
        // one frame.
        QTRY_VERIFY_WITH_TIMEOUT(f.session().window()->screen()->frameCount() > 0, 5000);
    }

    // The program calls sw, writes 0C9h, the Z80 RET opcode, over sw's nop, then calls sw again.
    void codeThatPatchesItselfRunsUnlessAsked()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("smc.asm"), "#include \"crash82.inc\"\n\t.db \"smc\",0\n"
                                                                 "\tcall sw\n\tld a,0C9h\n\tld (sw),a\n\tcall sw\n"
                                                                 "\tret\nsw:\tnop\n\tret\n");
        QVERIFY(document);
        f.session().run(*document);
        // With the check off, the patched call simply returns and the program ends normally.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);

        // With the box checked, the same run must stop at the store to sw.
        f.session().window()->stopOnCodeWrite()->setChecked(true);
        f.session().run(*document);
        QTRY_VERIFY2_WITH_TIMEOUT(
            f.title().startsWith(QStringLiteral("TI-82 - stopped: the program wrote over its own code at")),
            qPrintable(f.title()), BuildTimeout);
    }

    void aTappedKeyIsSeenByASlowScan()
    {
        // The program reads ENTER through port 1 only every 0.3 s, far longer
        // than a click holds the button down: it ends when it has seen it.
        DebugFixture f;
        f.installBatch();
        // Port 1 is given the group mask, and a clear bit 0 ends the program through ret z.
        // Otherwise 30 halts pass before the next of 40 scans, and when the scans run out jp 1234h
        // gives a fault title instead of ended.
        frmNotePad *document = f.open(QStringLiteral("slow.asm"), "#include \"crash82.inc\"\n\t.db \"slow\",0\n"
                                                                  "\tei\n\tld c,40\nscan:\tld a,0FDh\n\tout (1),a\n"
                                                                  "\tin a,(1)\n\tbit 0,a\n\tret z\n\tld b,30\n"
                                                                  "wait:\thalt\n\tdjnz wait\n\tdec c\n\tjr nz,scan\n"
                                                                  "\tjp 1234h\n");
        QVERIFY(document);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        // The click comes only once the program is running, so the scan loop is what has to catch
        // it.
        QTest::mouseClick(f.session().window()->keyButton(QStringLiteral("ENTER")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), 15000);
    }

    void titleNamesAFaultInAnInclude()
    {
        DebugFixture f;
        f.installBatch();
        writeFile(f.t.path(QStringLiteral("work/sub.inc")), "; a routine of its own file\nsub:\tnop\n"
                                                            "\tROM_CALL(1234h)\n\tret\n");
        frmNotePad *document = f.open(QStringLiteral("inc.asm"), "#include \"crash82.inc\"\n\t.db \"inc\",0\n"
                                                                 "\tcall sub\n\tret\n#include \"sub.inc\"\n");
        QVERIFY(document);
        f.session().run(*document);
        QTRY_VERIFY2_WITH_TIMEOUT(f.title().startsWith(QStringLiteral("TI-82 - stopped: unimplemented ROM_CALL 1234h")),
                                  qPrintable(f.title()), BuildTimeout);
        // The fault's location names the include file and its own line, not the line in inc.asm
        // that includes it.
        QVERIFY2(f.title().endsWith(QStringLiteral(", at sub.inc line 3")), qPrintable(f.title()));
    }

    void aChangedSourceIsBuiltAgain()
    {
        DebugFixture f;
        f.installBatch();
        const QByteArray head = "#include \"crash82.inc\"\n\t.db \"again\",0\n";
        frmNotePad *document = f.open(QStringLiteral("again.asm"), head + "\tret\n");
        QVERIFY(document);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);

        // Edited while it is shown, the source is saved and built again by the next F5.
        document->Text1->select(document->Text1->textLength() - 5, 5);
        document->Text1->replaceSelection("\tjp 1234h\n");
        f.session().run(*document);
        QTRY_VERIFY2_WITH_TIMEOUT(f.title().startsWith(QStringLiteral("TI-82 - stopped: the program jumped")),
                                  qPrintable(f.title()), BuildTimeout);
        // The edit must have reached the file on disk before the build, with the header left
        // unchanged.
        QCOMPARE(readFile(f.t.path(QStringLiteral("work/again.asm"))), head + "\tjp 1234h\n");
        QVERIFY2(f.t.dialogs().messages().isEmpty(), qPrintable(f.t.dialogs().messages().value(0).text));
    }

    // The first run loops forever, so the session is still running when the edited source is
    // built.
    void f5DuringTheBuildDoesNothingMore()
    {
        DebugFixture f;
        f.installBatch();
        const QByteArray head = "#include \"crash82.inc\"\n\t.db \"twice\",0\n";
        frmNotePad *document = f.open(QStringLiteral("twice.asm"), head + "loop:\tjr loop\n");
        QVERIFY(document);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);

        // Changed, then F5 again and again while the build runs: the stop of
        // the run it replaces comes in meanwhile and must not end the build.
        document->Text1->select(document->Text1->textLength() - 14, 14);
        document->Text1->replaceSelection("\tld bc,1234h\nloop:\tinc a\n\tjr loop\n");
        QTimer again;
        int presses = 0;
        // The timer fires every 5 ms but presses F5 only while the host reports a build running,
        // so every press counted lands during the build.
        connect(&again, &QTimer::timeout, this, [&] {
            if (!document->host().state().buildRunning())
                return;
            ++presses;
            f.session().run(*document);
        });
        again.start(5);
        f.session().run(*document);
        // The new program must end up running despite the repeated presses, with no error dialog.
        QTRY_VERIFY_WITH_TIMEOUT(f.session().state() == DebugSession::State::Running, BuildTimeout);
        again.stop();
        // With no press made during the build, the test would not cover what it means to.
        QVERIFY(presses > 0);
        QVERIFY2(f.t.dialogs().messages().isEmpty(), qPrintable(f.t.dialogs().messages().value(0).text));

        // Running, the panes show the machine as of a moment ago, never zeros.
        RegistersPane *registers = f.session().window()->registers();
        // The new program loads 1234h into BC before its loop, so a pane still showing the old run
        // or zeros would fail here.
        QTRY_COMPARE_WITH_TIMEOUT(registers->value("BC"), QStringLiteral("1234"), 5000);
        QCOMPARE(f.title(), QStringLiteral("TI-82 - running"));
        // A new start clears them.
        f.session().window()->resetButton()->click();
        // Right after reset the pane is empty until the restarted machine reports again.
        QCOMPARE(registers->value("BC"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(registers->value("BC"), QStringLiteral("1234"), 5000);
    }

    void stepsKeepCalculatorSpeed()
    {
        // A step over a call that waits for a key runs at the calculator's
        // pace, as Continue does: never more cycles than 6 MHz gives, bar
        // the catching up of one lag.
        DebugFixture f;
        f.installBatch();
        const QByteArray source = "#include \"crash82.inc\"\n\t.db \"pace\",0\n"
                                  "\tcall waitKey ; here\n\tret\n"
                                  "waitKey:\tcall GET_KEY\n\tor a\n\tjr z,waitKey\n\tret\n";
        frmNotePad *document = f.open(QStringLiteral("pace.asm"), source);
        QVERIFY(document);
        // Index 0 of the speed box is the speed in force here. The echo fixture switches to index
        // 1 to skip the calculator's pace.
        QCOMPARE(f.session().window()->speed()->currentIndex(), 0);
        f.session().toggleBreakpointAt(*document, lineOf(source, "; here"));
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - stopped at pace.asm line 3"), BuildTimeout);
        const quint64 start = f.session().lastStop().cycles;
        QElapsedTimer clock;
        clock.start();
        f.session().stepOver();
        // Reads the counter only in its running form. Any other text gives 0, so the wait below
        // keeps polling.
        const auto runningCycles = [&] {
            static const QRegularExpression number(QStringLiteral("^Cycles: (\\d+) \\(running\\)$"));
            const QRegularExpressionMatch match = number.match(f.session().cycleCounter()->text());
            return match.hasMatch() ? match.captured(1).toULongLong() : 0ull;
        };
        // The test waits until half a second's worth of cycles has run since the breakpoint.
        const quint64 half = ti82::Machine::ClockHz / 2;
        QTRY_VERIFY_WITH_TIMEOUT(runningCycles() >= start + half, 10000);
        const quint64 ran = runningCycles() - start;
        // The ceiling is the elapsed wall time plus 150 ms for one lag, at ClockHz/1000 cycles per
        // ms. At the 6 MHz named above, 500 ms elapsed allows 650 × 6000 = 3 900 000 T-states.
        const quint64 allowed = quint64(clock.elapsed() + 150) * (ti82::Machine::ClockHz / 1000);
        QVERIFY2(ran <= allowed, qPrintable(QStringLiteral("%1 T-states in %2 ms").arg(ran).arg(clock.elapsed())));
        // waitKey never sees a key, so the step over is still running when the check is made.
        QCOMPARE(f.title(), QStringLiteral("TI-82 - running"));
    }

    void aFailedBuildRunsNothing()
    {
        DebugFixture f;
        f.installBatch();
        // lb is not a Z80 mnemonic, so the assembler must fail on this line.
        frmNotePad *document = f.open(QStringLiteral("broken.asm"), "\tlb a,1\n");
        QVERIFY(document);
        // A program file of an earlier build is beside it: it must not run.
        const QString old = f.t.path(QStringLiteral("work/broken.82p"));
        writeFile(old, "old");
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The stale program file is backdated an hour, so it is older than the source just
        // written.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        f.session().run(*document);
        // The failure must give exactly one message. The session stays idle and the TI-82 window
        // never appears.
        QTRY_COMPARE_WITH_TIMEOUT(f.t.dialogs().messages().size(), 1, BuildTimeout);
        QCOMPARE(f.session().state(), DebugSession::State::Idle);
        QVERIFY(!f.session().window()->isVisible());
    }

    // One run of the echo program for every row: the program is built once.
    // A program that flips two pictures frame by frame, sets a low contrast
    // and toggles a link line: the window shows the greys, lighter, and
    // plays on (no audio device here) until paused, when the picture settles.
    void greyContrastAndSoundInTheWindow()
    {
        DebugFixture f;
        f.installBatch();
        // The program fills all 768 bytes of GRAPH_MEM with 0FFh: one store, then ldir for the
        // other 767 bytes. Each frame it halts, flips bits of A with xor 14h and writes A to port
        // 0, copies the picture, and complements the first byte.
        frmNotePad *document = f.open(QStringLiteral("grey.asm"), R"(#include "crash82.inc"
	.db "grey",0
	ld a,0D0h
	out (10h),a
	ld hl,GRAPH_MEM
	ld (hl),0FFh
	ld de,GRAPH_MEM+1
	ld bc,767
	ldir
	ei
	ld a,0C0h
frames:	halt
	xor 14h
	out (0),a
	push af
	call CR_GRBCopy
	ld a,(GRAPH_MEM)
	cpl
	ld (GRAPH_MEM),a
	pop af
	jr frames
)");
        QVERIFY(document);
        f.session().run(*document);
        LcdView *screen = f.session().window()->screen();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        // Pixels 0-7 of row 0 are dark every other frame, the rest always.
        QTRY_VERIFY2_WITH_TIMEOUT(
            screen->level(3, 0) > 60 && screen->level(3, 0) < 200 && screen->level(40, 30) == 255,
            qPrintable(QStringLiteral("%1 %2").arg(screen->level(3, 0)).arg(screen->level(40, 30))), 10000);
        // The 0D0h sent to port 10h must read back as contrast 10h.
        QCOMPARE(screen->contrast(), 0x10);
        // Samples the window's centre, which is always dark, at the low contrast, for comparison
        // once the picture has been replaced.
        const QColor low = screen->grab().toImage().pixelColor(screen->width() / 2, screen->height() / 2);
        // Toggling mute on and off must not stop the run, with or without an audio device.
        f.session().window()->mute()->setChecked(true);
        f.session().window()->mute()->setChecked(false);

        f.session().pause();
        QTRY_COMPARE_WITH_TIMEOUT(f.session().state(), DebugSession::State::Paused, 5000);
        // Once paused no more frames arrive, so the flickering pixel shows a single level, 0 or
        // 255.
        QTRY_VERIFY_WITH_TIMEOUT(screen->level(3, 0) == 0 || screen->level(3, 0) == 255, 5000);

        // The contrast CrASH starts with shows the ink darker than 10h does.
        screen->setFrame(QByteArray(96 * 64, char(255)), true);
        const QColor normal = screen->grab().toImage().pixelColor(screen->width() / 2, screen->height() / 2);
        QVERIFY2(normal.lightness() < low.lightness() - 30,
                 qPrintable(QStringLiteral("%1 %2").arg(normal.lightness()).arg(low.lightness())));
    }

    // Builds and starts the echo program once, for every key slot that follows. It keeps running
    // between slots, so each test pauses it only briefly.
    void initTestCase()
    {
        m_echo = std::make_unique<DebugFixture>();
        m_echo->installBatch();
        m_echoDocument = m_echo->open(QStringLiteral("echo.asm"), echoProgram);
        QVERIFY(m_echoDocument);
        m_echo->session().run(*m_echoDocument);
        QTRY_COMPARE_WITH_TIMEOUT(m_echo->title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        // Keys work at either speed; the test need not wait for the calculator's.
        m_echo->session().window()->speed()->setCurrentIndex(1);
    }
    // Destroying the fixture ends the shared echo session after the last slot.
    void cleanupTestCase() { m_echo.reset(); }

    // Each row pairs a Qt key with the calculator key name it must press. The row is named after
    // that calculator key.
    void pcKeysReachTheProgram_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("calculatorKey");
        const struct {
            Qt::Key key;
            const char *name;
        } rows[] = {
            {Qt::Key_Up, "UP"},        {Qt::Key_Down, "DOWN"},     {Qt::Key_Left, "LEFT"},    {Qt::Key_Right, "RIGHT"},
            {Qt::Key_Return, "ENTER"}, {Qt::Key_F1, "Y="},         {Qt::Key_F2, "WINDOW"},    {Qt::Key_F3, "ZOOM"},
            {Qt::Key_F4, "TRACE"},     {Qt::Key_F6, "GRAPH"},      {Qt::Key_Escape, "CLEAR"}, {Qt::Key_Delete, "DEL"},
            {Qt::Key_Shift, "2ND"},    {Qt::Key_Control, "ALPHA"}, {Qt::Key_Home, "MODE"},    {Qt::Key_0, "0"},
            {Qt::Key_5, "5"},          {Qt::Key_9, "9"},           {Qt::Key_Plus, "+"},       {Qt::Key_Minus, "-"},
            {Qt::Key_A, "MATH"},       {Qt::Key_E, "SIN"},         {Qt::Key_Z, "2"},          {Qt::Key_X, "STO"},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << int(row.key) << QString::fromLatin1(row.name);
    }

    // m_seen is how many keys the echo program has stored so far, so this key's code must land at
    // echo plus that count. With 24 key rows and one button, the 100-byte buffer never fills.
    void pcKeysReachTheProgram()
    {
        QFETCH(int, key);
        QFETCH(QString, calculatorKey);
        QVERIFY(m_echoDocument);
        DebugSession &session = m_echo->session();
        const quint16 count = *session.sourceMap().label(QStringLiteral("count"));
        const quint16 echo = *session.sourceMap().label(QStringLiteral("echo"));
        const int before = m_seen;
        // The key goes to the TI-82 window, whose key handling must turn it into the calculator
        // key.
        QTest::keyClick(session.window(), Qt::Key(key));
        // The program is paused to read its memory, and goes on after.
        QByteArray memory;
        // Each try pauses, copies the memory from the stop, resumes at once, and reports whether
        // count grew. QTRY repeats the try until it does or 5 s pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                session.pause();
                if (!QTest::qWaitFor([&] { return session.state() == DebugSession::State::Paused; }, 2000))
                    return false;
                memory = session.lastStop().memory;
                session.run(*m_echoDocument);
                return uchar(memory.at(count)) > before;
            }(),
            5000);
        // Exactly one more key, so the click did not register twice or carry over from the row
        // before.
        QCOMPARE(int(uchar(memory.at(count))), before + 1);
        // Keypad::keyFromName gives the code GET_KEY must have returned for this calculator key.
        QCOMPARE(int(uchar(memory.at(echo + before))), int(ti82::Keypad::keyFromName(calculatorKey.toStdString())));
        // Advanced only after both checks pass, for the next row and slot to read.
        m_seen = before + 1;
    }

    // A click on the window's ENTER button must reach the program the same way a PC key does.
    void keypadButtonsPressKeys()
    {
        QVERIFY(m_echoDocument);
        DebugSession &session = m_echo->session();
        QPushButton *button = session.window()->keyButton(QStringLiteral("ENTER"));
        QVERIFY(button);
        const quint16 count = *session.sourceMap().label(QStringLiteral("count"));
        const quint16 echo = *session.sourceMap().label(QStringLiteral("echo"));
        const int before = m_seen;
        QTest::mouseClick(button, Qt::LeftButton);
        QByteArray memory;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                session.pause();
                if (!QTest::qWaitFor([&] { return session.state() == DebugSession::State::Paused; }, 2000))
                    return false;
                memory = session.lastStop().memory;
                session.run(*m_echoDocument);
                return uchar(memory.at(count)) > before;
            }(),
            5000);
        // 09h is the code this test expects GET_KEY to report for the ENTER button.
        QCOMPARE(int(uchar(memory.at(echo + before))), 0x09);
        m_seen = before + 1;
    }

    void pauseContinueAndResetButtons()
    {
        QVERIFY(m_echoDocument);
        Ti82Window *window = m_echo->session().window();
        // The earlier key slots leave the program running after their last resume.
        QTRY_COMPARE_WITH_TIMEOUT(m_echo->title(), QStringLiteral("TI-82 - running"), 5000);
        QVERIFY(!window->continueButton()->isEnabled());
        QTest::mouseClick(window->pauseButton(), Qt::LeftButton);
        // A pause shows as a stop at some line of echo.asm, which depends on where the loop was.
        QTRY_VERIFY2_WITH_TIMEOUT(m_echo->title().startsWith(QStringLiteral("TI-82 - stopped at echo.asm line ")),
                                  qPrintable(m_echo->title()), 5000);
        QVERIFY(window->continueButton()->isEnabled());
        QVERIFY(m_echoDocument->Text1->currentLine() >= 0);
        QTest::mouseClick(window->continueButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_echo->title(), QStringLiteral("TI-82 - running"), 5000);
        // Continuing clears the current-line marker in the editor.
        QCOMPARE(m_echoDocument->Text1->currentLine(), qint64(-1));

        // Reset starts the program again from the beginning: its memory is fresh.
        QTest::mouseClick(window->resetButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_echo->title(), QStringLiteral("TI-82 - running"), 5000);
        m_echo->session().pause();
        QTRY_COMPARE_WITH_TIMEOUT(m_echo->session().state(), DebugSession::State::Paused, 5000);
        const quint16 count = *m_echo->session().sourceMap().label(QStringLiteral("count"));
        // Reset reloads the program, so count is back to 0 whatever the key slots stored.
        QCOMPARE(int(uchar(m_echo->session().lastStop().memory.at(count))), 0);
        // Matches the fresh count, so any slot run after this one starts from the first echo byte.
        m_seen = 0;
        m_echo->session().run(*m_echoDocument);
        QTRY_COMPARE_WITH_TIMEOUT(m_echo->title(), QStringLiteral("TI-82 - running"), 5000);
    }

private:
    // Created in initTestCase and shared by the slots that use the echo program.
    std::unique_ptr<DebugFixture> m_echo;
    // A QPointer becomes null if the document is destroyed, which each echo slot checks first.
    QPointer<frmNotePad> m_echoDocument;
    // Key count stored by the echo program, kept in step with its count byte.
    int m_seen = 0;
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, which the
// echo slots rely on.
QTEST_MAIN(tst_Debugger)
#include "tst_debugger.moc"
