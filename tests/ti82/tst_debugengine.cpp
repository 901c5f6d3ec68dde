// The debugging engine on the machine: a breakpoint is checked before every
// instruction except the one a command resumes from, whatever the slices a
// caller runs it in; steps into, over and out, run to an address, set next
// statement; a step's targets never become or remove the user's
// breakpoints; conditions and hit counts; breakpoints on data and ports;
// the history and stepping back through it.

#include "sandboxprogram.h"

#include "ti82/crashsystem.h"
#include "ti82/debugger.h"
#include "ti82/history.h"
#include "ti82/machine.h"

#include <QTest>

using ti82::DataBreakpoint;
using ti82::Debugger;
using ti82::Machine;
using ti82::StopReason;

// These declarations let the StopReason and DataBreakpoint::Kind enums serve as QTest data
// columns.
Q_DECLARE_METATYPE(ti82::StopReason)
Q_DECLARE_METATYPE(ti82::DataBreakpoint::Kind)

namespace {

// The editor's window runs the machine in slices of 4 ms of the calculator.
constexpr uint64_t Slice = Machine::ClockHz / 250;

// Carries the command forward in slices until it ends (or a bound passes).
StopReason drive(Debugger &debugger, uint64_t slice = Slice)
{
    // Any reason other than CycleLimit ends the command. After 10 000 slices the loop gives
    // CycleLimit back, so a command that never ends fails the comparison instead of hanging the
    // test.
    for (int n = 0; n < 10000; ++n) {
        const StopReason reason = debugger.advance(slice);
        if (reason != StopReason::CycleLimit)
            return reason;
    }
    return StopReason::CycleLimit;
}

// About one slice of waiting, then `padding` bytes of NOPs, then Mark.
QByteArray waitThenMark(int padding)
{
    // The wait takes LD BC 10, then 918 rounds of 26 T-states and a last one of 21: 23 899
    // T-states in all. Each padding NOP adds 4, so padding 25 puts Mark at 23 999 and padding 26
    // at 24 003, on either side of the 24 000 T-state slice edge. At the end of the wait A holds B
    // OR C, which is 0. Mark's LD A,42 would change that.
    return " ld bc,919\n"
           "Wait: dec bc\n"
           " ld a,b\n"
           " or c\n"
           " jr nz,Wait\n"
           + (padding ? " .fill " + QByteArray::number(padding) + ",0\n" : QByteArray())
           + "Mark: ld a,42\n"
             " ret";
}

// A routine Sub that a CALL reaches and returns from in `length` T-states
// (an even number from 23 930 on): CALL 17, LD BC 10, 919 rounds of 26 but
// the last 21, RET 10, then NOPs (4) and an INC HL (6) for the rest.
QByteArray callOf(int length)
{
    // 23 926 is the fixed part: CALL 17, LD BC 10, 918 × 26, 21 and RET 10. The rest must be even.
    // One INC HL takes up a remainder of 2 mod 4, and NOPs fill the other. For example, length 24
    // 000 gives rest 74, one INC HL and 17 NOPs, and length 24 002 gives rest 76 and 19 NOPs.
    const int rest = length - 23926;
    const int incs = rest % 4 == 2 ? 1 : 0;
    const int nops = (rest - 6 * incs) / 4;
    return "Sub: ld bc,919\n"
           "Wait: dec bc\n"
           " ld a,b\n"
           " or c\n"
           " jr nz,Wait\n"
           + (nops ? " .fill " + QByteArray::number(nops) + ",0\n" : QByteArray()) + (incs ? " inc hl\n" : "")
           + " ret\n";
}

// What stepping back must give back: the CPU, the RAM, the time, the call
// stack and the interrupt state.
QString stateOf(const Machine &m)
{
    // The state is formatted as one string, so a failed QCOMPARE prints every register, the cycle
    // count and the frames side by side.
    const ti82::Registers r = m.registers();
    QString text = QString::asprintf("AF=%04X BC=%04X DE=%04X HL=%04X AF'=%04X BC'=%04X DE'=%04X HL'=%04X IX=%04X "
                                     "IY=%04X SP=%04X PC=%04X I=%02X R=%02X IFF=%d%d IM=%d cycles=%llu ints=%llu "
                                     "pending=%d frames=",
                                     r.af, r.bc, r.de, r.hl, r.af2, r.bc2, r.de2, r.hl2, r.ix, r.iy, r.sp, r.pc, r.i,
                                     r.r, r.iff1, r.iff2, r.im, static_cast<unsigned long long>(m.cycles()),
                                     static_cast<unsigned long long>(m.interruptsTaken()), m.pendingInterrupts());
    // Each call frame is written as its source address, its target address and the SP it was made
    // at.
    for (const ti82::CallFrame &f : m.callStack())
        text += QString::asprintf("%04X>%04X@%04X ", f.from, f.to, f.sp);
    return text;
}

QByteArray ramOf(const Machine &m)
{
    QByteArray ram;
    // The counter is an int so that it can reach 0x10000 and end the loop. Only the bytes from
    // RamStart up are read.
    for (int a = Machine::RamStart; a < 0x10000; ++a)
        ram.append(char(m.read(uint16_t(a))));
    return ram;
}

} // namespace

// Each slot drives a Debugger over a Machine running a sandboxed program. Every run advances
// through drive in slices, as the editor does.
class tst_DebugEngine : public QObject {
    Q_OBJECT

private slots:
    // A breakpoint on the very first instruction must stop start() before that instruction runs.
    // Only resume skips the check on the instruction it starts from.
    void breakpointOnTheFirstInstruction()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, "First: nop\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.addBreakpoint(uint16_t(p.address("First")));
        debugger.start();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("First"));
        // Going on from a breakpoint runs its instruction.
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);

        // Run to an address from the start is no resume either.
        const SandboxProgram again = startSource(system, "First: nop\nTarget: ret");
        QVERIFY2(again.ok(), qPrintable(again.error));
        // startTo runs toward Target from the program's start. The breakpoint left on First still
        // stops it there first.
        debugger.startTo(uint16_t(again.address("Target")));
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), again.address("First"));
    }

    void breakpointAtASliceEdge_data()
    {
        QTest::addColumn<int>("padding");
        // The 41 rows move Mark by 4 T-states at a time, across the 24 000 T-state slice edge
        // shown at waitThenMark.
        for (int padding = 0; padding <= 40; ++padding)
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(padding))) << padding;
    }

    void breakpointAtASliceEdge()
    {
        QFETCH(int, padding);
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, waitThenMark(padding));
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.addBreakpoint(uint16_t(p.address("Mark")));
        debugger.start();
        // Whichever slice Mark falls in, the stop comes before its LD A,42. A still holds the 0
        // left by the wait loop.
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("Mark"));
        QCOMPARE(int(m.a()), 0);
    }

    void aRunEndingBeforeAWatchedAddressStopsThereNext()
    {
        // The machine itself: the first instruction of a run is checked, so
        // a caller's slices lose nothing.
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " nop\nMark: nop\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // This test watches the address on the Machine directly, with no Debugger in between.
        m.watch(uint16_t(p.address("Mark")));
        // A budget of 4 T-states is used up by the first NOP. The run ends with PC on Mark and
        // Mark not yet checked.
        QCOMPARE(m.run(4), StopReason::CycleLimit);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("Mark"));
        // The next run checks its first instruction, so Mark stops it at once, with PC unchanged.
        QCOMPARE(m.run(100), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("Mark"));
    }

    void stepOverACallOfExactlyASlice_data()
    {
        QTest::addColumn<int>("length");
        // The call's T-states from the step's start, around the slice's 24 000.
        for (int length = 23994; length <= 24006; length += 2)
            QTest::newRow(qPrintable(QStringLiteral("%1 T-states").arg(length))) << length;
    }

    void stepOverACallOfExactlyASlice()
    {
        QFETCH(int, length);
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const QByteArray routine = callOf(length);
        const SandboxProgram p = startSource(system, " call Sub\n"
                                                     "After: ld a,1\n"
                                                     " ret\n"
                                                         + routine);
        QVERIFY2(p.ok(), qPrintable(p.error));
        // No start() is called first: stepOver begins from the program's first instruction. The
        // step must end on the RET that lands on After, with the cycle count equal to the call's
        // exact length. Its temporary target must be gone, and After must no longer be watched.
        debugger.stepOver();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        QCOMPARE(m.cycles(), uint64_t(length));
        QVERIFY(m.callStack().empty());
        QVERIFY(debugger.targets().empty());
        QVERIFY(!m.isWatched(uint16_t(p.address("After"))));
    }

    void stepsAtTheTopOfMemory()
    {
        // A call made with SP at 0000h pushes to FFFEh: deeper, not higher.
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        // CALL from SP 0 pushes the return address to FFFEh. A numerically higher SP here means
        // one frame deeper, which the step logic must not take for a return.
        const SandboxProgram p = startSource(system, " ld sp,0\n"
                                                     "Call: call Sub\n"
                                                     "After: nop\n"
                                                     " ret\n"
                                                     "Sub: call Inner\n"
                                                     "Back: ret\n"
                                                     "Inner: nop\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.runTo(uint16_t(p.address("Call")));
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::SP)), 0);
        // Stepping over the call from SP 0 must end at After with SP back to 0.
        debugger.stepOver();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        QVERIFY(m.callStack().empty());

        // PC is set back to Call and the program is resumed with a breakpoint on Inner. The stop
        // then comes two frames deep, at SP FFFCh.
        debugger.addBreakpoint(uint16_t(p.address("Inner")));
        m.setReg(Machine::PC, uint16_t(p.address("Call")));
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        // Each step out must end one frame up: first at Back inside Sub, then at After, where SP
        // is 0 again.
        debugger.stepOut();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("Back"));
        debugger.stepOut();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        QCOMPARE(int(m.reg(Machine::SP)), 0);
        QVERIFY(m.callStack().empty());
    }

    void stepOverARecursiveCall()
    {
        // The deeper calls pass the return address first; only the outer
        // one's return ends the step.
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, " ld b,3\n"
                                                     "Call: call Down\n"
                                                     "After: ld a,b\n"
                                                     " ret\n"
                                                     "Down: dec b\n"
                                                     " ret z\n"
                                                     " call Down\n"
                                                     " inc b\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.runTo(uint16_t(p.address("Call")));
        QCOMPARE(drive(debugger), StopReason::Target);
        debugger.stepOver();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        // B goes 3 to 0 down three levels of Down, and the two outer levels each INC it on the way
        // back. B is 2 only if the step waited for the outermost RET.
        QCOMPARE(int(m.reg(Machine::BC) >> 8), 2);
    }

    void stepOverCallsTheSandboxCarriesOut()
    {
        // ROM_CALL returns past the address after its CALL.
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, "Call: ROM_CALL(CLEARLCD)\n"
                                                     "After: ld a,1\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // start() is issued before stepOver. The step is then the first command and resumes from
        // nothing.
        debugger.start();
        debugger.stepOver();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        m.setReg(Machine::PC, uint16_t(p.address("Call")));
        // Stepping into the sandbox's routine does not enter it either. The step ends where it
        // returns, at After.
        debugger.stepInto();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
    }

    void breakpointsAndTargetsStayApart()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, " call Sub\n"
                                                     "After: ld a,1\n"
                                                     " ret\n"
                                                     "Sub: nop\n"
                                                     "Inside: ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // After is both the step out's return address and a user breakpoint. Inside lies within
        // the stepped-over call.
        const uint16_t after = uint16_t(p.address("After"));
        const uint16_t inside = uint16_t(p.address("Inside"));
        debugger.addBreakpoint(after);
        debugger.addBreakpoint(inside);
        debugger.start();
        debugger.stepOver();
        // A breakpoint inside the call stops the step over there.
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), int(inside));
        // A breakpoint stop ends the step, so the step's temporary targets are dropped with it.
        QVERIFY(debugger.targets().empty());
        // Step out to a return address that is also a breakpoint: it stops,
        // and the breakpoint stays.
        debugger.stepOut();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), int(after));
        QVERIFY(debugger.hasBreakpoint(after));
        // The step's own target at After must not replace or remove the user's breakpoint there.
        QVERIFY(m.isWatched(after));
        // A removed breakpoint is not left watched by a target.
        debugger.removeBreakpoint(after);
        debugger.removeBreakpoint(inside);
        QVERIFY(!m.isWatched(after));
        // With no breakpoints left, resume runs After's LD A,1 and the final RET, so A ends as 1.
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);
        QCOMPARE(int(m.a()), 1);
    }

    void stepsBySourceLine()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, "First: ld a,1\n"
                                                     " ld b,2\n"
                                                     "Second: ld c,3\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // The first two instructions make one line.
        std::vector<uint32_t> lines(0x10000, 0);
        const int first = p.address("First");
        const int second = p.address("Second");
        for (int a = first; a < second; ++a)
            lines[size_t(a)] = 1;
        lines[size_t(second)] = 2;
        debugger.setLineMap(lines);
        QCOMPARE(int(m.reg(Machine::PC)), first);
        debugger.stepInto();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), second);
        // BC is 0x0200 here: B was loaded with 2 and C is still 0, so LD C,3 has not run.
        QCOMPARE(int(m.reg(Machine::BC)), 0x0200);
    }

    void stepOutWithNothingToReturnToRunsOn()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, " ld a,5\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.start();
        // With no frame on the call stack, stepOut has nothing to return to. It runs on until the
        // program itself returns.
        QVERIFY(m.callStack().empty());
        debugger.stepOut();
        QCOMPARE(drive(debugger), StopReason::Returned);
        QCOMPARE(int(m.a()), 5);
    }

    void runToAnAddress_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("breakpoint");
        QTest::addColumn<StopReason>("reason");
        // depth is the number of call frames expected when the command stops.
        QTest::addColumn<int>("depth");
        const QByteArray program = " ld a,1\n"
                                   "Before: call Sub\n"
                                   " ld a,2\n"
                                   "Target: ld a,3\n"
                                   " ret\n"
                                   "Sub: nop\n"
                                   "Inside: ret\n"
                                   "Never: ret\n";
        // All rows share one program. runToAnAddress picks the target from the row's tag, so the
        // rows differ only in their tags, breakpoints and expectations.
        QTest::newRow("target reached") << program << "" << StopReason::Target << 0;
        QTest::newRow("a breakpoint before it wins") << program << "Before" << StopReason::Breakpoint << 0;
        // Inside is reached in Sub, one call frame deep.
        QTest::newRow("inside a call, a frame deeper") << program << "" << StopReason::Target << 1;
        // Never follows Sub's RET and no code jumps to it, so the run goes on until the program
        // returns.
        QTest::newRow("never reached: the program ends") << program << "" << StopReason::Returned << 0;
    }

    void runToAnAddress()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, breakpoint);
        QFETCH(StopReason, reason);
        QFETCH(int, depth);
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, source);
        QVERIFY2(p.ok(), qPrintable(p.error));
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // The target comes from the tag's first word: inside goes to Inside, never to Never, and
        // any other tag to Target.
        const std::string target = row.startsWith("inside") ? "Inside" : row.startsWith("never") ? "Never" : "Target";
        if (!breakpoint.isEmpty())
            debugger.addBreakpoint(uint16_t(p.address(breakpoint.toStdString())));
        debugger.runTo(uint16_t(p.address(target)));
        QCOMPARE(drive(debugger), reason);
        if (reason == StopReason::Target)
            QCOMPARE(int(m.reg(Machine::PC)), p.address(target));
        if (reason == StopReason::Breakpoint)
            QCOMPARE(int(m.reg(Machine::PC)), p.address(breakpoint.toStdString()));
        QCOMPARE(int(m.callStack().size()), depth);
        // The target goes with the command.
        QVERIFY(debugger.targets().empty());
        QVERIFY(!m.isWatched(uint16_t(p.address(target))));
    }

    void setNextStatement()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, "First: ld a,1\n"
                                                     " ld a,2\n"
                                                     "Next: ld b,3\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        const uint16_t next = uint16_t(p.address("Next"));
        debugger.addBreakpoint(next);
        // Breakpoints are set on both First and Next. start() stops at First, and the move to Next
        // is then made while stopped.
        debugger.addBreakpoint(uint16_t(p.address("First")));
        debugger.start();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        // The cycle count is saved to show that setNextStatement only moves PC and runs nothing.
        const uint64_t cycles = m.cycles();
        debugger.setNextStatement(next);
        // Nothing ran.
        QCOMPARE(int(m.reg(Machine::PC)), int(next));
        QCOMPARE(m.cycles(), cycles);
        QCOMPARE(int(m.a()), 0);
        // The next command resumes from there: its breakpoint does not stop it.
        debugger.stepInto();
        // The step resumes from Next, so Next's breakpoint is skipped. LD B,3 runs and the step
        // ends at the following RET.
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::BC) >> 8), 3);
        debugger.setNextStatement(next);
        // Jumping back to Next and resuming runs LD B,3 and the RET with no stop. Neither LD A was
        // ever run, so A stays 0.
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);
        QCOMPARE(int(m.a()), 0);
    }

    void conditionsAndHitCounts_data()
    {
        // acceptedB lists the B values the condition accepts, and an empty list means no
        // condition. hitCount is the hit from which the breakpoint stops, and hits is the count
        // expected at the end of a run.
        QTest::addColumn<QList<int>>("acceptedB");
        QTest::addColumn<int>("hitCount");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("stops");
        QTest::addColumn<int>("hits");
        // The breakpoint is reached with B = 5, 4, 3, 2, 1.
        QTest::newRow("plain") << QList<int>{} << 0 << true << QList<int>{5, 4, 3, 2, 1} << 5;
        QTest::newRow("condition") << QList<int>{3} << 0 << true << QList<int>{3} << 1;
        // With hit count 3, hits one and two, at B 5 and 4, pass without a stop. Every hit from
        // the third on, at B 3, 2 and 1, stops.
        QTest::newRow("hit count: the third hit and every one after")
            << QList<int>{} << 3 << true << QList<int>{3, 2, 1} << 5;
        // Only B 5, 3 and 1 count as hits, numbered 1, 2 and 3. A hit count of 2 stops at the
        // second and third: B 3 and B 1.
        QTest::newRow("hits count only where the condition holds")
            << QList<int>{5, 3, 1} << 2 << true << QList<int>{3, 1} << 3;
        QTest::newRow("a hit count never reached") << QList<int>{} << 6 << true << QList<int>{} << 5;
        QTest::newRow("a condition that never holds") << QList<int>{9} << 0 << true << QList<int>{} << 0;
        // A disabled breakpoint is neither watched nor counted, so hits stays 0.
        QTest::newRow("disabled") << QList<int>{} << 0 << false << QList<int>{} << 0;
    }

    void conditionsAndHitCounts()
    {
        QFETCH(QList<int>, acceptedB);
        QFETCH(int, hitCount);
        QFETCH(bool, enabled);
        QFETCH(QList<int>, stops);
        QFETCH(int, hits);
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const QByteArray source = " ld b,5\n"
                                  "Loop: ld a,b\n"
                                  " djnz Loop\n"
                                  " ret";
        const SandboxProgram p = startSource(system, source);
        QVERIFY2(p.ok(), qPrintable(p.error));
        const uint16_t loop = uint16_t(p.address("Loop"));
        // The braces fill the address, the enabled flag, the condition (empty here) and the hit
        // count. A hit count of 0 stops on every hit, as the plain row shows.
        ti82::Breakpoint breakpoint{loop, enabled, {}, uint32_t(hitCount)};
        if (!acceptedB.isEmpty())
            breakpoint.condition = [acceptedB](const Machine &machine) {
                // B is the high byte of BC. DJNZ decrements it after LD A,B, so Loop is reached
                // with B at 5, 4, 3, 2 and 1.
                return acceptedB.contains(machine.reg(Machine::BC) >> 8);
            };
        debugger.setBreakpoints(std::vector<ti82::Breakpoint>{breakpoint});
        QCOMPARE(m.isWatched(loop), enabled);
        // The counters start again with each run.
        for (int run = 0; run < 2; ++run) {
            // The second run reassembles the program and calls start() again. The hit counter must
            // be back at 0 when the run starts.
            if (run)
                QVERIFY(startSource(system, source).ok());
            debugger.start();
            QCOMPARE(debugger.hits(loop), 0u);
            for (int b : stops) {
                QCOMPARE(drive(debugger), StopReason::Breakpoint);
                QCOMPARE(int(m.reg(Machine::BC) >> 8), b);
                debugger.resume();
            }
            QCOMPARE(drive(debugger), StopReason::Returned);
            QCOMPARE(debugger.hits(loop), uint32_t(hits));
        }
    }

    void dataBreakpoints_data()
    {
        // first is a label, SP, or empty for a port. For ports, length carries the port number.
        // hitValue is the byte seen, and -1 means no stop is expected.
        QTest::addColumn<DataBreakpoint::Kind>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("length");
        QTest::addColumn<DataBreakpoint::Kind>("hitKind");
        QTest::addColumn<int>("hitValue");
        QTest::addColumn<QString>("instruction");
        using Kind = DataBreakpoint::Kind;
        QTest::newRow("read") << Kind::Read << "Data" << 1 << Kind::Read << 7 << "ReadIt";
        QTest::newRow("write") << Kind::Write << "Data2" << 1 << Kind::Write << 7 << "WriteIt";
        // The range covers Data and Data2. ReadIt's read of Data is the first access the run makes
        // there.
        QTest::newRow("access on a range: the first access")
            << Kind::Access << "Data" << 2 << Kind::Read << 7 << "ReadIt";
        // INC (HL) reads Data3's 1 before it writes 2, so an access breakpoint reports the read.
        QTest::newRow("read-modify-write: the read comes first")
            << Kind::Access << "Data3" << 1 << Kind::Read << 1 << "IncIt";
        // LD A,(nn) is three bytes long. Fetching those bytes is not a data read, so the run
        // returns with no hit.
        QTest::newRow("an instruction's own bytes are no data")
            << Kind::Read << "ReadIt" << 3 << Kind::Read << -1 << "";
        // CALL pushes its return address into the two bytes below the starting SP. That push is
        // the write this row expects.
        QTest::newRow("stack writes of a call") << Kind::Write << "SP" << 2 << Kind::Write << 0x91 << "CallIt";
        // IN A,(1) reads FFh from port 1. The following OUT (1),A then sends that same FFh, which
        // the port out row expects.
        QTest::newRow("port in") << Kind::PortIn << "" << 1 << Kind::PortIn << 0xFF << "InIt";
        QTest::newRow("port out") << Kind::PortOut << "" << 1 << Kind::PortOut << 0xFF << "OutIt";
        // Only port 1 is ever used, so a breakpoint on port 2 never fires.
        QTest::newRow("another port") << Kind::PortOut << "" << 2 << Kind::PortOut << -1 << "";
    }

    void dataBreakpoints()
    {
        QFETCH(DataBreakpoint::Kind, kind);
        QFETCH(QString, first);
        QFETCH(int, length);
        QFETCH(DataBreakpoint::Kind, hitKind);
        QFETCH(int, hitValue);
        QFETCH(QString, instruction);
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, "ReadIt: ld a,(Data)\n"
                                                     "WriteIt: ld (Data2),a\n"
                                                     " ld hl,Data3\n"
                                                     "IncIt: inc (hl)\n"
                                                     "CallIt: call Sub\n"
                                                     "InIt: in a,(1)\n"
                                                     "OutIt: out (1),a\n"
                                                     " ret\n"
                                                     "Sub: ret\n"
                                                     "Data: .db 7\n"
                                                     "Data2: .db 0\n"
                                                     "Data3: .db 1\n");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // A port breakpoint's "length" is its first port.
        const int address = first.isEmpty() ? length
                            : first == "SP" ? m.reg(Machine::SP) - 2
                                            : p.address(first.toStdString());
        // A port breakpoint covers one port, so its last is the same port number.
        const int last = first.isEmpty() ? length : address + length - 1;
        // The braces give the kind, the first and last address or port, and the enabled flag.
        debugger.setDataBreakpoints({{kind, uint16_t(address), uint16_t(last), true}});
        debugger.start();
        // With no hit expected, the run must return and leave no data hit recorded.
        if (hitValue < 0) {
            QCOMPARE(drive(debugger), StopReason::Returned);
            QVERIFY(!debugger.lastDataHit());
            return;
        }
        QCOMPARE(drive(debugger), StopReason::DataBreakpoint);
        const std::optional<ti82::DataHit> hit = debugger.lastDataHit();
        QVERIFY(hit);
        QCOMPARE(hit->kind, hitKind);
        QCOMPARE(int(hit->value), hitValue);
        QCOMPARE(int(hit->pc), p.address(instruction.toStdString()));
        // Any address inside the watched range may be the one reported, as in the two-byte access
        // row.
        QVERIFY(int(hit->address) >= address && int(hit->address) <= last);
        QCOMPARE(int(m.stopAddress()), int(hit->pc));
        // It stops after the instruction that made the access.
        int length2 = 0;
        m.disassemble(hit->pc, &length2);
        if (instruction != "CallIt")
            QCOMPARE(int(m.reg(Machine::PC)), p.address(instruction.toStdString()) + length2);
        // A disabled one stops nothing more.
        debugger.setDataBreakpoints({{kind, uint16_t(address), uint16_t(last), false}});
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);
    }

    void aDataBreakpointOnAWriteOfACallTheSandboxCarriesOut()
    {
        // GET_KEY empties the key buffer for the program: the program's write.
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, " call GET_KEY\n"
                                                     "After: ret\n");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // KEY_0 is a label resolved by startSource's program, like the program's own labels. The
        // write to it is made while the sandbox carries out GET_KEY.
        const uint16_t key0 = uint16_t(p.address("KEY_0"));
        debugger.setDataBreakpoints({{DataBreakpoint::Kind::Write, key0, key0, true}});
        debugger.start();
        QCOMPARE(drive(debugger), StopReason::DataBreakpoint);
        QCOMPARE(int(debugger.lastDataHit()->address), int(key0));
        // The hit is attributed to the address of the GET_KEY routine, and it is reported only
        // after that call has returned.
        QCOMPARE(int(debugger.lastDataHit()->pc), p.address("GET_KEY"));
        // The call finished before the stop.
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);
    }

    void stepBackGivesBackEarlierStates_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("steps");
        // steps is how many single steps are taken, and then undone, from the row's start label.
        QTest::newRow("across a call") << "CallIt" << 6;
        QTest::newRow("a block move") << "MoveIt" << 7;
        // From HaltIt, EI has already run, so the HALT waits for an interrupt within the four
        // steps.
        QTest::newRow("an interrupt") << "HaltIt" << 4;
        QTest::newRow("a call the sandbox carries out") << "RomIt" << 2;
    }

    void stepBackGivesBackEarlierStates()
    {
        QFETCH(QString, from);
        QFETCH(int, steps);
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, " nop\n"
                                                     "CallIt: call Sub\n"
                                                     "MoveIt: ld hl,Src\n"
                                                     " ld de,Dst\n"
                                                     " ld bc,4\n"
                                                     " ldir\n"
                                                     " ei\n"
                                                     "HaltIt: halt\n"
                                                     " inc a\n"
                                                     "RomIt: ROM_CALL(CLEARLCD)\n"
                                                     " inc a\n"
                                                     " ret\n"
                                                     "Sub: push hl\n"
                                                     " ld hl,Dst\n"
                                                     " ld (hl),9\n"
                                                     " pop hl\n"
                                                     " ret\n"
                                                     "Src: .db 1,2,3,4\n"
                                                     "Dst: .db 0,0,0,0\n");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // History is switched on before runTo, so every instruction from the start is recorded.
        debugger.setHistory(true);
        debugger.runTo(uint16_t(p.address(from.toStdString())));
        QCOMPARE(drive(debugger), StopReason::Target);
        QList<QString> states;
        QList<QByteArray> memory;
        const uint64_t interruptsBefore = m.interruptsTaken();
        // State and RAM are recorded before each step. Stepping back then has to give them back in
        // reverse order, one entry per step.
        for (int n = 0; n < steps; ++n) {
            states << stateOf(m);
            memory << ramOf(m);
            debugger.stepInto();
            QCOMPARE(drive(debugger), StopReason::Target);
        }
        // The HALT row is only meaningful if an interrupt was actually taken during its steps.
        if (from == "HaltIt")
            QVERIFY(m.interruptsTaken() > interruptsBefore);
        for (int n = steps - 1; n >= 0; --n) {
            QVERIFY(debugger.stepBack());
            QCOMPARE(stateOf(m), states[n]);
            QVERIFY(ramOf(m) == memory[n]);
        }
        // And forward again to the same place.
        for (int n = 0; n < steps; ++n) {
            debugger.stepInto();
            QCOMPARE(drive(debugger), StopReason::Target);
        }
        debugger.stepBack();
        QCOMPARE(stateOf(m), states.back());
    }

    void stepBackAfterAFullSpeedRun()
    {
        // At full speed the machine keeps only what each instruction may
        // change: stepping back through all of a run gives, step by step,
        // the states that a run one instruction at a time went through,
        // across an interrupt, the exchanges, the index registers and the
        // bit instructions.
        const QByteArray source = " ld hl,Buf\n"
                                  " ld ix,Buf\n"
                                  " di\n"
                                  " ei\n"
                                  " ld d,250\n"
                                  "Loop: ld a,d\n"
                                  " add a,(hl)\n"
                                  " ld (Buf+1),a\n"
                                  " ex af,af'\n"
                                  " inc a\n"
                                  " ex af,af'\n"
                                  " exx\n"
                                  " inc bc\n"
                                  " exx\n"
                                  " ex de,hl\n"
                                  " ex de,hl\n"
                                  " push hl\n"
                                  " ex (sp),hl\n"
                                  " pop hl\n"
                                  " rlca\n"
                                  " ld c,a\n"
                                  " sla c\n"
                                  " bit 3,c\n"
                                  " set 1,(hl)\n"
                                  " rr (hl)\n"
                                  " inc (ix+2)\n"
                                  " ld e,(ix+1)\n"
                                  " call Sub\n"
                                  " ld b,20\n"
                                  "Inner: djnz Inner\n"
                                  " dec d\n"
                                  " jp nz,Loop\n"
                                  "End: ret\n"
                                  "Sub: ld a,(hl)\n"
                                  " xor 5\n"
                                  " ret\n"
                                  "Buf: .db 1,2,3,4\n";
        Machine reference;
        ti82::CrashSystem referenceSystem(reference);
        const SandboxProgram p = startSource(referenceSystem, source);
        QVERIFY2(p.ok(), qPrintable(p.error));
        const uint16_t end = uint16_t(p.address("End"));
        QList<QString> states;
        QList<QByteArray> memory;
        // The reference machine runs one instruction at a time up to End, recording each state it
        // passes through. The bound of 100 000 states stops a runaway loop.
        while (reference.reg(Machine::PC) != end && states.size() < 100000) {
            states << stateOf(reference);
            // RAM is stored for every 50th state only, the 1st, 51st and so on, to keep memory in
            // check. The empty entries are skipped when comparing.
            memory << (states.size() % 50 == 1 ? ramOf(reference) : QByteArray());
            QCOMPARE(reference.step(), StopReason::None);
        }
        QVERIFY(reference.interruptsTaken() > 0);

        Machine m;
        ti82::CrashSystem system(m);
        QVERIFY(startSource(system, source).ok());
        m.setHistory(true);
        // Watching End makes the full-speed run stop there with Breakpoint. It ends in the same
        // state as the reference, with one history entry per recorded state.
        m.watch(end);
        QCOMPARE(m.run(Machine::ClockHz), StopReason::Breakpoint);
        QCOMPARE(stateOf(m), stateOf(reference));
        QCOMPARE(m.historySize(), size_t(states.size()));
        for (qsizetype n = states.size() - 1; n >= 0; --n) {
            QVERIFY(m.stepBack());
            QCOMPARE(stateOf(m), states[n]);
            if (!memory[n].isEmpty())
                QVERIFY(ramOf(m) == memory[n]);
        }
        // Once every recorded instruction has been undone, no further step back is possible.
        QVERIFY(!m.stepBack());
    }

    void reverseContinueStopsAtABreakpointOrTheOldestEntry()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, "First: ld b,3\n"
                                                     "Loop: ld a,b\n"
                                                     " djnz Loop\n"
                                                     "End: ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.setHistory(true);
        debugger.runTo(uint16_t(p.address("End")));
        QCOMPARE(drive(debugger), StopReason::Target);
        // The seven entries are LD B,3, three LD A,B and three DJNZ.
        QCOMPARE(debugger.historySize(), size_t(7));
        const uint16_t loop = uint16_t(p.address("Loop"));
        debugger.setBreakpoints(std::vector<ti82::Breakpoint>{
            {loop, true, [](const Machine &machine) { return (machine.reg(Machine::BC) >> 8) == 2; }, 0}});
        // Walking back from End, Loop is met with B at 1 and then 2. The condition stops the walk
        // at 2, and a reverse walk adds no hits.
        debugger.reverseContinue();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), int(loop));
        QCOMPARE(int(m.reg(Machine::BC) >> 8), 2);
        QCOMPARE(debugger.hits(loop), 0u);
        // Slices of one T-state: the walk goes on across their edges.
        debugger.reverseContinue();
        // No other Loop state has B at 2. The walk runs back to the oldest entry, at First with
        // zero cycles, and stops with Target even in one-T-state slices.
        QCOMPARE(drive(debugger, 1), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("First"));
        QCOMPARE(debugger.historySize(), size_t(0));
        QCOMPARE(m.cycles(), uint64_t(0));
        QVERIFY(!debugger.stepBack());
        // Forward again, as the first time.
        debugger.clearBreakpoints();
        debugger.resume();
        // With no breakpoints, the replay runs to the end. The last LD A,B leaves A as 1.
        QCOMPARE(drive(debugger), StopReason::Returned);
        QCOMPARE(int(m.a()), 1);
    }

    void theHistoryKeepsItsNewestEntriesInBoundedMemory()
    {
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        // Far more instructions than the history keeps, each writing a byte.
        const SandboxProgram p = startSource(system, " ld hl,Buf\n"
                                                     " ld bc,0\n"
                                                     "Loop: ld (hl),c\n"
                                                     " dec bc\n"
                                                     " ld a,b\n"
                                                     " or c\n"
                                                     " jr nz,Loop\n"
                                                     " ret\n"
                                                     "Buf: .db 0\n");
        QVERIFY2(p.ok(), qPrintable(p.error));
        debugger.setHistory(true);
        debugger.start();
        QCOMPARE(drive(debugger), StopReason::Returned);
        // The history holds exactly Capacity entries, with the oldest dropped, and uses less than
        // 16 MiB.
        QCOMPARE(debugger.historySize(), ti82::History::Capacity);
        QVERIFY(m.historyMemory() < size_t(16) << 20);
        const QByteArray end = ramOf(m);
        while (debugger.stepBack()) {
        }
        // The oldest entry kept is deep in the loop, with its writes.
        QVERIFY(m.cycles() > 0);
        QVERIFY(ramOf(m) != end);
        QVERIFY(m.reg(Machine::BC) > 0);
        // Turning history off frees all of its memory.
        debugger.setHistory(false);
        QCOMPARE(m.historyMemory(), size_t(0));
    }

    void instructionCheckIsAskedBeforeEveryInstruction()
    {
        // The hook later checks hang on: here, stop once B reaches 2.
        Machine m;
        ti82::CrashSystem system(m);
        Debugger debugger(m);
        const SandboxProgram p = startSource(system, " ld b,5\n"
                                                     "Loop: djnz Loop\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        int asked = 0;
        // The check is called before each instruction, with the machine and a 16-bit address. It
        // stops once B is 2: before LD B,5, then after B becomes 5, 4, 3 and 2, so at least four
        // calls.
        debugger.setInstructionCheck([&asked](Machine &machine, uint16_t) {
            ++asked;
            return machine.reg(Machine::BC) >> 8 == 2 ? StopReason::Breakpoint : StopReason::None;
        });
        debugger.start();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::BC) >> 8), 2);
        QVERIFY(asked >= 4);
        // An empty function removes the check, so resume runs the loop out to the RET.
        debugger.setInstructionCheck({});
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);
    }
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(tst_DebugEngine)
#include "tst_debugengine.moc"
