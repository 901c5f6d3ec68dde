// The debugging engine on the machine: a breakpoint is checked before every
// instruction except the one a command resumes from, whatever the slices a
// caller runs it in; steps into, over and out, run to an address; a step's
// targets never become or remove the user's breakpoints.

#include "sandboxprogram.h"

#include "ti82/crashsystem.h"
#include "ti82/debugger.h"
#include "ti82/machine.h"

#include <QTest>

using ti82::Debugger;
using ti82::Machine;
using ti82::StopReason;

Q_DECLARE_METATYPE(ti82::StopReason)

namespace {

// The editor's window runs the machine in slices of 4 ms of the calculator.
constexpr uint64_t Slice = Machine::ClockHz / 250;

// Carries the command forward in slices until it ends (or a bound passes).
StopReason drive(Debugger &debugger, uint64_t slice = Slice)
{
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

} // namespace

class tst_DebugEngine : public QObject {
    Q_OBJECT

private slots:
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
    }

    void breakpointAtASliceEdge_data()
    {
        QTest::addColumn<int>("padding");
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
        m.watch(uint16_t(p.address("Mark")));
        QCOMPARE(m.run(4), StopReason::CycleLimit);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("Mark"));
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
        debugger.stepOver();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        QVERIFY(m.callStack().empty());

        debugger.addBreakpoint(uint16_t(p.address("Inner")));
        m.setReg(Machine::PC, uint16_t(p.address("Call")));
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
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
        debugger.start();
        debugger.stepOver();
        QCOMPARE(drive(debugger), StopReason::Target);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("After"));
        m.setReg(Machine::PC, uint16_t(p.address("Call")));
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
        const uint16_t after = uint16_t(p.address("After"));
        const uint16_t inside = uint16_t(p.address("Inside"));
        debugger.addBreakpoint(after);
        debugger.addBreakpoint(inside);
        debugger.start();
        debugger.stepOver();
        // A breakpoint inside the call stops the step over there.
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), int(inside));
        QVERIFY(debugger.targets().empty());
        // Step out to a return address that is also a breakpoint: it stops,
        // and the breakpoint stays.
        debugger.stepOut();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), int(after));
        QVERIFY(debugger.hasBreakpoint(after));
        QVERIFY(m.isWatched(after));
        // A removed breakpoint is not left watched by a target.
        debugger.removeBreakpoint(after);
        debugger.removeBreakpoint(inside);
        QVERIFY(!m.isWatched(after));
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
        QVERIFY(m.callStack().empty());
        debugger.stepOut();
        QCOMPARE(drive(debugger), StopReason::Returned);
        QCOMPARE(int(m.a()), 5);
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
        debugger.setInstructionCheck([&asked](Machine &machine, uint16_t) {
            ++asked;
            return machine.reg(Machine::BC) >> 8 == 2 ? StopReason::Breakpoint : StopReason::None;
        });
        debugger.start();
        QCOMPARE(drive(debugger), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::BC) >> 8), 2);
        QVERIFY(asked >= 4);
        debugger.setInstructionCheck({});
        debugger.resume();
        QCOMPARE(drive(debugger), StopReason::Returned);
    }
};

QTEST_GUILESS_MAIN(tst_DebugEngine)
#include "tst_debugengine.moc"
