// The cycle profile's share of each call: a routine's calls and inclusive
// T-states (its own, those of what it calls and of its RET), against the
// Z80's T-state table counted by hand; a routine that calls itself is
// timed once, from its outer entry.

#include "sandboxprogram.h"

#include "ti82/crashsystem.h"
#include "ti82/cycleprofile.h"
#include "ti82/machine.h"

#include <QTest>

using ti82::Machine;

// Each row of callShares names one routine and the calls and inclusive T-states its profile entry
// must show. stepBackThenReplay checks that a profile kept while the machine steps back and
// replays ends equal to one kept on a run that never went back.
class tst_CycleProfile : public QObject {
    Q_OBJECT

private slots:
    void callShares_data()
    {
        // The columns are the program's source, the label of the routine looked up, its expected
        // call count and its inclusive T-states. A negative T-state value means only that some
        // T-states were counted.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("tstates");
        // B starts at 3, so DJNZ sends the loop through Sub three times, and Sub calls Inner once
        // on each pass. The CALL that enters Sub is not in Sub's share. Only the CALL to Inner
        // that Sub makes is.
        const QByteArray nested = " ld b,3\n"
                                  "Loop: call Sub\n"
                                  " djnz Loop\n"
                                  " ret\n"
                                  "Sub: nop\n"
                                  " call Inner\n"
                                  " ret\n"
                                  "Inner: ret\n";
        // NOP 4, CALL 17, RET 10 (Inner's), RET 10.
        QTest::newRow("a routine with what it calls") << nested << "Sub" << 3 << 3 * (4 + 17 + 10 + 10);
        // Inner has no body but its RET, so each of its three entries adds 10 T-states, for 30 in
        // all.
        QTest::newRow("the routine it calls") << nested << "Inner" << 3 << 3 * 10;
        // DEC 4, RET Z not taken 5, CALL 17, twice; DEC 4, RET Z taken 11;
        // two RETs 10.
        QTest::newRow("a routine that calls itself") << QByteArray(" ld b,3\n"
                                                                   " call Down\n"
                                                                   " ret\n"
                                                                   "Down: dec b\n"
                                                                   " ret z\n"
                                                                   " call Down\n"
                                                                   " ret\n")
                                                     << "Down" << 3 << 2 * (4 + 5 + 17) + 4 + 11 + 2 * 10;
        // GET_KEY is carried out by the sandbox and not by counted Z80 instructions, so -1 asks
        // only that its entry has some T-states.
        QTest::newRow("a call the sandbox carries out") << QByteArray(" call GET_KEY\n ret\n") << "GET_KEY" << 1 << -1;
    }

    // The program is started, profiled through a full run and settled. The test then looks for the
    // entry at the routine's address.
    void callShares()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, routine);
        QFETCH(int, calls);
        QFETCH(int, tstates);
        Machine m;
        ti82::CrashSystem system(m);
        // startSource assembles the source into the sandbox and readies it to run. p.address later
        // turns a label into its address.
        const SandboxProgram p = startSource(system, source);
        QVERIFY2(p.ok(), qPrintable(p.error));
        ti82::CycleProfile profile;
        profile.attach(m);
        // The budget is a full second of calculator time. Each row's program ends by returning
        // well inside that, so any other stop reason is a failure.
        QCOMPARE(m.run(Machine::ClockHz), ti82::StopReason::Returned);
        // settle is called after the run and before calls() is read, as in every use in this
        // document.
        profile.settle(m);
        // The hand counts include no interrupt handler. The run must therefore have taken no
        // interrupt for them to hold.
        QCOMPARE(m.interruptsTaken(), uint64_t(0));
        const int address = p.address(routine.toStdString());
        int found = 0;
        // Each routine must appear exactly once in calls(). The loop counts the matches instead of
        // stopping at the first, so a duplicate entry fails on found.
        for (const ti82::CycleProfile::Call &call : profile.calls()) {
            if (call.address != address)
                continue;
            ++found;
            // For the recursive row, Down is entered three times (B goes 3, 2, 1, then 0 takes RET
            // Z), so calls is 3. Its T-states are counted once from the outer entry: 2 × 26 + 15 +
            // 20 = 87.
            QCOMPARE(int(call.calls), calls);
            // A negative expectation marks the sandbox row, where only a positive count is
            // required.
            if (tstates >= 0)
                QCOMPARE(int(call.tstates), tstates);
            else
                QVERIFY(call.tstates > 0);
        }
        QCOMPARE(found, 1);
        // clear must leave no call entries behind.
        profile.clear();
        QVERIFY(profile.calls().empty());
    }

    // Stepped back into and out of calls and run on again, every line and
    // routine counts as in a run that never went back.
    void stepBackThenReplay_data()
    {
        // back is the number of instructions stepped back after each slice. The loop stops early
        // if the history runs out.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("back");
        // DI keeps interrupts out of these rows. The 200 calls of Sub, each nesting a call of
        // Inner, give the profile many frames to unwind and rebuild.
        const QByteArray calls = " di\n ld b,200\n"
                                 "Loop: call Sub\n"
                                 " djnz Loop\n"
                                 " ret\n"
                                 "Sub: push bc\n"
                                 " call Inner\n"
                                 " pop bc\n"
                                 " ret\n"
                                 "Inner: ld a,(hl)\n inc hl\n ret\n";
        QTest::newRow("a step back") << calls << 1;
        // Seven steps back from a slice edge can cross a RET and re-enter the call it left.
        QTest::newRow("back over a return") << calls << 7;
        // One hundred fifty steps back reach over several whole iterations of the loop, each with
        // two calls.
        QTest::newRow("back over several calls") << calls << 150;
        // With EI and a HALT in every call, each pass of the 200 waits for an interrupt. Stepping
        // back 500 instructions therefore crosses interrupts, whose T-states the profile keeps
        // apart.
        QTest::newRow("with interrupts") << QByteArray(" ei\n ld bc,200\n"
                                                       "Loop: call Sub\n"
                                                       " dec bc\n ld a,b\n or c\n"
                                                       " jr nz,Loop\n"
                                                       " ret\n"
                                                       "Sub: halt\n ret\n")
                                         << 500;
    }

    void stepBackThenReplay()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, back);
        // straight is the reference profile. Its machine lives only in the inner block, so the
        // profile must keep its results after the machine is gone.
        ti82::CycleProfile straight;
        {
            Machine m;
            ti82::CrashSystem system(m);
            QVERIFY(startSource(system, source).ok());
            straight.attach(m);
            // Twenty seconds of calculator time leaves room for the 200 interrupt waits of the
            // last row.
            QCOMPARE(m.run(20 * Machine::ClockHz), ti82::StopReason::Returned);
            straight.settle(m);
        }
        Machine m;
        ti82::CrashSystem system(m);
        QVERIFY(startSource(system, source).ok());
        // History must be on before any instruction runs, or the later stepBack calls have nothing
        // to undo.
        m.setHistory(true);
        ti82::CycleProfile profile;
        profile.attach(m);
        // The three slice lengths are odd numbers of T-states. A slice can then end inside a call,
        // and stepping back starts from varied points.
        for (uint64_t slice : {3001u, 20000u, 150001u}) {
            m.run(slice);
            for (int i = 0; i < back && m.stepBack(); ++i) {
            }
            // Settling after each step back must leave the profile consistent with the machine as
            // it now stands.
            profile.settle(m);
            // Interrupt T-states that were stepped back over must be taken out again. Otherwise
            // they could exceed the T-states the machine has run.
            QVERIFY(profile.interruptTstates() <= m.cycles());
        }
        // The final run goes from wherever the stepping back left the machine to the program's
        // end.
        QCOMPARE(m.run(20 * Machine::ClockHz), ti82::StopReason::Returned);
        profile.settle(m);
        // The counter is 32-bit so that the loop can reach 0x10000 and stop. A uint16_t counter
        // would wrap to 0 and never end.
        for (uint32_t a = 0; a < 0x10000; ++a) {
            QCOMPARE(profile.executions(uint16_t(a)), straight.executions(uint16_t(a)));
            QCOMPARE(profile.tstates(uint16_t(a)), straight.tstates(uint16_t(a)));
        }
        QCOMPARE(profile.interruptTstates(), straight.interruptTstates());
        // The entries are compared index by index, so their order must match as well as their
        // values.
        const std::vector<ti82::CycleProfile::Call> got = profile.calls(), expected = straight.calls();
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].address, expected[i].address);
            QCOMPARE(got[i].calls, expected[i].calls);
            QCOMPARE(got[i].tstates, expected[i].tstates);
        }
    }
};

QTEST_GUILESS_MAIN(tst_CycleProfile)
#include "tst_cycleprofile.moc"
