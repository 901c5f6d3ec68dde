// The machine as a debugger and the hardware see it: the timer interrupt
// (rate, mask, acknowledge, IM 1 and IM 2), the system's key scan, the
// runs that must stop with a clear message, and stepping, breakpoints and
// the call stack.

#include "sandboxprogram.h"

#include "ti82/crashsystem.h"
#include "ti82/machine.h"

#include <QSet>
#include <QTest>

using ti82::Machine;
using ti82::StopReason;

// Registers the enum with Qt's meta-type system so that stops_data can declare a StopReason column
// and stops can read it back with QFETCH.
Q_DECLARE_METATYPE(ti82::StopReason)

class tst_SandboxMachine : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a value written to port 4 with the timer period, in T-states, that the
    // machine must then report; each step of 2 in the value adds 16000 T-states: 10h gives 12000,
    // 12h gives 28000, 14h gives 44000 and 16h gives 60000.
    void timerRate_data()
    {
        QTest::addColumn<int>("port4");
        QTest::addColumn<int>("period");
        QTest::newRow("normal (CrASH's setting)") << 0x16 << 60000;
        QTest::newRow("fastest") << 0x10 << 12000;
        QTest::newRow("second") << 0x12 << 28000;
        QTest::newRow("third") << 0x14 << 44000;
    }

    // The first run lets the program do its OUT and reach the endless loop, so the period is read
    // after the write. The ten-period run then checks the real interrupt rate as well as the
    // reported figure. It compares against the count from before so that ticks from the first run
    // are not included.
    void timerRate()
    {
        QFETCH(int, port4);
        QFETCH(int, period);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, QByteArray(" ld a,") + QByteArray::number(port4)
                                                         + "\n out (4),a\nloop: jr loop");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // The program ends in an endless JR, so only the cycle budget can stop it.
        QCOMPARE(m.run(200000), StopReason::CycleLimit);
        QCOMPARE(m.timerPeriod(), period);
        const uint64_t before = m.interruptsTaken();
        m.run(uint64_t(period) * 10);
        QCOMPARE(m.interruptsTaken() - before, uint64_t(10));
    }

    // 08h leaves the timer's enable bits at 0. Over 600000 T-states, which is ten periods at the
    // 60000 of the normal row, not one interrupt may be taken.
    void timerMaskedInPort3()
    {
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " ld a,08h\n out (3),a\nloop: jr loop");
        QVERIFY2(p.ok(), qPrintable(p.error));
        m.run(600000);
        QCOMPARE(m.interruptsTaken(), uint64_t(0));
    }

    void timerPendingAndAcknowledged()
    {
        // With interrupts off the tick shows in port 3 (bit 1) until the
        // program writes the timer's enable bits as 0.
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " di\n"
                                                     "wait: in a,(3)\n"
                                                     " and 02h\n"
                                                     " jr z,wait\n"
                                                     " ld (9000h),a\n"
                                                     " ld a,08h\n"
                                                     " out (3),a\n"
                                                     " in a,(3)\n"
                                                     " ld (9001h),a\n"
                                                     " ld a,0Bh\n"
                                                     " out (3),a\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // Returned means the polling loop saw the tick; if it never came, the 200000 budget would
        // end the run with CycleLimit.
        QCOMPARE(m.run(200000), StopReason::Returned);
        // AND 02h keeps only bit 1, so a seen tick is stored as exactly 02h.
        QCOMPARE(int(m.read(0x9000)), 0x02);
        // After the acknowledging write of 08h, the low three bits of port 3 must all read 0.
        QCOMPARE(int(m.read(0x9001)) & 0x07, 0);
        // The first tick cannot come sooner than one normal period of 60000 T-states.
        QVERIFY(m.cycles() >= 60000);
    }

    // ownHandler tells whether the row installs the program's own handler, which counts at 9000h.
    // In the third row, the LDIR with HL = 9A00h, DE = 9A01h and BC = 256 repeats the first 9Bh
    // through 9B00h, so every byte of the table reads 9Bh.
    void interruptModes_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<bool>("ownHandler");
        QTest::newRow("IM 1") << QByteArray(" im 1") << false;
        QTest::newRow("IM 2 with I = 00h reaches the system handler") << QByteArray(" xor a\n ld i,a\n im 2") << false;
        // The table at 9A00h gives 9B9Bh; the handler counts, then goes on to 0038h.
        QTest::newRow("IM 2 with a table in RAM")
            << QByteArray(" ld hl,9A00h\n ld de,9A01h\n ld bc,256\n ld (hl),9Bh\n ldir\n"
                          " ld hl,handler\n ld de,9B9Bh\n ld bc,handlerEnd-handler\n ldir\n"
                          " ld a,9Ah\n ld i,a\n im 2")
            << true;
    }

    // The loop can only end when KEY_0 becomes nonzero, which the system's key scan writes, so a
    // return shows that interrupts ran in the chosen mode. IM 1 is restored before the RET. The
    // handler increments 9000h and then jumps on to 0038h, so the system's scan still runs.
    void interruptModes()
    {
        QFETCH(QByteArray, setup);
        QFETCH(bool, ownHandler);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, setup
                                                         + "\n ei\n"
                                                           "loop: ld a,(KEY_0)\n"
                                                           " or a\n"
                                                           " jr z,loop\n"
                                                           " im 1\n"
                                                           " ret\n"
                                                           "handler: push hl\n"
                                                           " ld hl,9000h\n"
                                                           " inc (hl)\n"
                                                           " pop hl\n"
                                                           " jp 0038h\n"
                                                           "handlerEnd:");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // With no key held, the loop never ends and the run hits the cycle limit.
        QCOMPARE(m.run(300000), StopReason::CycleLimit);
        m.pressKey(ti82::Keypad::keyFromName("ENTER"));
        // ENTER is now held, so the next scan makes KEY_0 nonzero and the program returns.
        QCOMPARE(m.run(300000), StopReason::Returned);
        QVERIFY(m.interruptsTaken() >= 5);
        // 09h is the code that keyScan also expects for ENTER.
        QCOMPARE(int(m.read(0x8000)), 0x09);
        // 9000h changes only when the program's own handler runs, so it is nonzero only in the row
        // with the table in RAM.
        QCOMPARE(m.read(0x9000) != 0, ownHandler);
    }

    // The key state reaches RAM only through the system's periodic scan. The 130000 T-states here
    // are more than two normal periods of 60000, and the later runs of 60000 are one period each.
    void keyScan()
    {
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, "loop: jr loop");
        QVERIFY2(p.ok(), qPrintable(p.error));
        m.pressKey(ti82::Keypad::keyFromName("ENTER"));
        m.run(130000);
        QCOMPARE(int(m.read(0x8000)), 0x09); // KEY_0
        QCOMPARE(int(m.read(0x8001)), 0x09); // KEY_1
        QCOMPARE(int(m.read(0x8002)), 0x09); // KEY_2
        QCOMPARE(int(m.read(0x8004)) & 0x04, 0x04);
        QCOMPARE(int(m.read(0x8006)), 0x09); // LAST_KEY
        QCOMPARE(int(m.read(0x8528)) & 0x08, 0x08);
        // The string overload looks the key up by name and reports whether that name exists.
        QVERIFY(m.pressKey("DOWN"));
        QVERIFY(!m.pressKey("NO SUCH KEY"));
        m.run(60000);
        // With ENTER and DOWN both held, KEY_2 reads FFh.
        QCOMPARE(int(m.read(0x8002)), 0xFF); // several keys held
        QVERIFY(m.releaseKey("DOWN"));
        m.releaseKey(ti82::Keypad::keyFromName("ENTER"));
        m.run(60000);
        // Once both keys are released, the next scan clears KEY_1 and clears bit 2 of 8004h.
        QCOMPARE(int(m.read(0x8001)), 0);
        QCOMPARE(int(m.read(0x8004)) & 0x04, 0);
        QCOMPARE(int(m.read(0x8006)), 0x01); // DOWN was the last new key
    }

    void onKey()
    {
        // ON shows in port 3 (bit 3 low) and raises its own interrupt at
        // once, whose scan reports it as G_ON.
        Machine m;
        ti82::CrashSystem system(m);
        // The loop exits only when bit 3 of port 3 reads low, which is how the ON key shows.
        const SandboxProgram p = startSource(system, "wait: in a,(3)\n"
                                                     " bit 3,a\n"
                                                     " jr nz,wait\n"
                                                     " ld a,(KEY_0)\n"
                                                     " ld (9001h),a\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        m.pressKey(ti82::Keypad::keyFromName("ON"));
        QCOMPARE(m.run(100000), StopReason::Returned);
        // 29h is the value this test expects from the scan as G_ON.
        QCOMPARE(int(m.read(0x9001)), 0x29);
        // Exactly one interrupt, finished in under one timer period, shows it was ON's own
        // interrupt and not a timer tick.
        QCOMPARE(m.interruptsTaken(), uint64_t(1));
        QVERIFY(m.cycles() < 60000);
    }

    // Each row gives a program, the StopReason its run must end with, and a part of the stop
    // message that the message must contain.
    void stops_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<StopReason>("reason");
        QTest::addColumn<QString>("message");

        QTest::newRow("top-level RET") << QByteArray(" ret") << StopReason::Returned << "returned to CrASH";
        QTest::newRow("EXIT_2_TIOS by JP") << QByteArray(" jp EXIT_2_TIOS") << StopReason::ExitedToOs << "TI-OS";
        QTest::newRow("HALT with interrupts on wakes")
            << QByteArray(" ei\n halt\n ret") << StopReason::Returned << "returned";
        QTest::newRow("JP into ROM")
            << QByteArray(" jp 1234h") << StopReason::JumpedIntoRom
            << "the program jumped into the calculator's ROM at 1234h, which the sandbox does not have";
        QTest::newRow("CALL into ROM") << QByteArray(" call 0100h") << StopReason::JumpedIntoRom << "ROM at 0100h";
        // The symbol used as a plain CALL target is just an address, 38FAh, in ROM, so the call
        // stops the same way as a jump into ROM.
        QTest::newRow("a ROM_CALL address called directly")
            << QByteArray(" call D_ZT_STR") << StopReason::JumpedIntoRom << "ROM at 38FAh";
        QTest::newRow("HALT after DI") << QByteArray(" di\n halt") << StopReason::HaltForever
                                       << "HALT with interrupts disabled";
        // Writing 0 to port 3 switches off every interrupt source, so HALT never wakes even with
        // EI.
        QTest::newRow("HALT with every source off")
            << QByteArray(" xor a\n out (3),a\n ei\n halt") << StopReason::HaltForever << "switched off in port 3";
        // The LD A,7 and LD (patch+1),A rewrite the immediate operand of LD B,0. The row checks
        // that this write does not stop the run.
        QTest::newRow("patching an operand is allowed")
            << QByteArray(" ld c,2\nagain:\npatch: ld b,0\n ld a,7\n ld (patch+1),a\n dec c\n jr nz,again\n ret")
            << StopReason::Returned << "returned";
        QTest::newRow("data inside the program is writable")
            << QByteArray(" ld a,5\n ld (var),a\n ret\nvar: .db 0") << StopReason::Returned << "returned";
        QTest::newRow("endless recursion") << QByteArray("f: call f") << StopReason::StackOverflow
                                           << "the stack grew down into the program and system memory";
        QTest::newRow("endless pushes") << QByteArray("f: push hl\n jr f") << StopReason::StackOverflow
                                        << "the stack grew down";
        // SP starts at last+2, so the interrupt's push of the return address writes into last and
        // the byte before it, both inside the program.
        QTest::newRow("an interrupt's push into the program") << QByteArray(" ld sp,last+2\n ei\nw: jr w\nlast: .db 0")
                                                              << StopReason::StackOverflow << "the stack grew down";
        // The stack is moved into GRAPH_MEM on purpose, with DI so no interrupt can push
        // meanwhile. SP is saved at 9000h and restored before the RET, so this is not a stack
        // overflow.
        QTest::newRow("a stack moved below on purpose is allowed")
            << QByteArray(" di\n ld (9000h),sp\n ld sp,GRAPH_MEM+768\n ld hl,0\n push hl\n push hl\n"
                          " ld sp,(9000h)\n ret")
            << StopReason::Returned << "returned";
        QTest::newRow("unknown ROM_CALL") << QByteArray(" ROM_CALL(1234h)") << StopReason::Unimplemented
                                          << "unimplemented ROM_CALL 1234h (called at 9106h)";
        QTest::newRow("FIND_PIXEL") << QByteArray(" call FIND_PIXEL") << StopReason::Unimplemented
                                    << "FIND_PIXEL (4166h)";
        // The word and byte after ROM_CALL(2E46h) name the paged routine and its page; the stop
        // message reports both.
        QTest::newRow("an unknown paged routine")
            << QByteArray(" call p\n ret\np: ROM_CALL(2E46h)\n .dw 1234h\n .db 3") << StopReason::Unimplemented
            << "unimplemented paged ROM routine 1234h on page 3";
        QTest::newRow("DIV_HL_A by zero")
            << QByteArray(" xor a\n call DIV_HL_A") << StopReason::CallError << "DIV_HL_A called with A = 0";
        QTest::newRow("CR_GRBCopy with the LCD moving right") << QByteArray(" ld a,07h\n out (10h),a\n call CR_GRBCopy")
                                                              << StopReason::CallError << "not in CrASH's mode";
        QTest::newRow("CR_GRBCopy with port 4 bit 4 cleared")
            << QByteArray(" ld a,06h\n out (4),a\n call CR_GRBCopy") << StopReason::CallError << "port 4";
        QTest::newRow("SCROLL_UP with a broken window") << QByteArray(" ld a,9\n ld (WIN_END),a\n ROM_CALL(SCROLL_UP)")
                                                        << StopReason::CallError << "the text window is invalid";
    }

    // The budget of 3000000 T-states is far more than any row needs, so a CycleLimit result would
    // mean the expected stop did not happen.
    void stops()
    {
        QFETCH(QByteArray, code);
        QFETCH(StopReason, reason);
        QFETCH(QString, message);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, code);
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(3000000), reason);
        QVERIFY2(QString::fromStdString(m.stopMessage()).contains(message), m.stopMessage().c_str());
        QVERIFY(m.finished());
        // A finished machine stays stopped.
        QCOMPARE(m.run(1000), reason);
    }

    // stopsWhenAsked is true only in the rows that rewrite an opcode which then runs; rows that
    // change an operand never stop.
    void patchedCode_data()
    {
        // Each program checks that the patched code ran and jumps into the
        // ROM (a stop) when it did not. Asked to, the machine stops on a
        // changed opcode that has run; operands are data to it.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("stopsWhenAsked");
        // 18h,0 is a JR with offset 0, which falls through to LD A,1. Writing 3 to f+1 skips the
        // three bytes of LD A,1 and RET, so the second call returns 7.
        QTest::newRow("a jump offset") << QByteArray(
            " call f\n ld a,3\n ld (f+1),a\n call f\n cp 7\n ret z\n jp 1234h\n"
            "f: .db 18h,0\n ld a,1\n ret\n ld a,7\n ret")
                                       << false;
        QTest::newRow("an immediate operand")
            << QByteArray(" call f\n ld a,9\n ld (f+1),a\n call f\n cp 9\n ret z\n jp 1234h\nf: ld a,1\n ret") << false;
        // The write puts 0C9h, which is RET, where the NOP was, so the second call returns at
        // once.
        QTest::newRow("an opcode") << QByteArray(" call sw\n ld a,0C9h\n ld (sw),a\n call sw\n ret\nsw: nop\n ret")
                                   << true;
        // Writing 3Dh turns INC A into DEC A, so the second call with A = 5 gives 4 instead of 6.
        QTest::newRow("an opcode that changes the result")
            << QByteArray(" xor a\n call f\n ld a,3Dh\n ld (f),a\n ld a,5\n call f\n cp 4\n ret z\n jp 1234h\n"
                          "f: inc a\n ret")
            << true;
        // The LDIR copies the three bytes at g (DEC A, DEC A, RET) over f, so A = 5 comes back as
        // 3.
        QTest::newRow("LDIR over code") << QByteArray(
            " xor a\n call f\n ld hl,g\n ld de,f\n ld bc,3\n ldir\n ld a,5\n call f\n cp 3\n ret z\n"
            " jp 1234h\nf: inc a\n nop\n ret\ng: dec a\n dec a\n ret")
                                        << true;
    }

    void patchedCode()
    {
        // Programs patch their own code on purpose: it runs, unless the
        // debugging option asks to stop there.
        QFETCH(QByteArray, code);
        QFETCH(bool, stopsWhenAsked);
        // Each row runs twice on fresh machines, once with the option off and once with it on.
        // Only the option on together with a changed opcode that runs may end in SelfOverwrite.
        for (const bool stopOnCodeWrite : {false, true}) {
            Machine m;
            m.setStopOnCodeWrite(stopOnCodeWrite);
            ti82::CrashSystem system(m);
            const SandboxProgram p = startSource(system, code);
            QVERIFY2(p.ok(), qPrintable(p.error));
            const StopReason reason = m.run(3000000);
            const bool stops = stopOnCodeWrite && stopsWhenAsked;
            QVERIFY2(reason == (stops ? StopReason::SelfOverwrite : StopReason::Returned), m.stopMessage().c_str());
            if (stops)
                QVERIFY2(QString::fromStdString(m.stopMessage()).contains("wrote over its own code at"),
                         m.stopMessage().c_str());
        }
    }

    // The LDIR copies 100 bytes from GRAPH_MEM onto 9104h, where the program's own code is, so
    // with the option on the run must end in SelfOverwrite rather than return.
    void blockCopyOverCodeStopsWhenAsked()
    {
        Machine m;
        m.setStopOnCodeWrite(true);
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " ld hl,GRAPH_MEM\n ld de,9104h\n ld bc,100\n ldir\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(3000000), StopReason::SelfOverwrite);
        // A reset keeps the option: it is the debugger's, not the program's.
        m.reset();
        QVERIFY(m.stopsOnCodeWrite());
    }

    // The stop address must be the ROM_CALL at bad, not the NOP before it.
    void stopAddressOfACall()
    {
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " nop\nbad: ROM_CALL(1234h)");
        QVERIFY2(p.ok(), qPrintable(p.error));
        m.run(100000);
        QCOMPARE(int(m.stopAddress()), p.address("bad"));
    }

    // The breakpoint stops before the NOP at sub2 runs. At that point LD B,2 has run and LD C,3
    // has not, so BC reads 0200h. The call stack lists two frames, the outermost first.
    void debugging()
    {
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " call sub\n"
                                                     "after: ld a,1\n"
                                                     " ret\n"
                                                     "sub: ld b,2\n"
                                                     " call sub2\n"
                                                     "back: ret\n"
                                                     "sub2: nop\n"
                                                     " ld c,3\n"
                                                     " ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        m.watch(uint16_t(p.address("sub2")));
        QCOMPARE(m.run(100000), StopReason::Breakpoint);
        QCOMPARE(int(m.reg(Machine::PC)), p.address("sub2"));
        QCOMPARE(int(m.reg(Machine::BC)), 0x0200);
        std::vector<ti82::CallFrame> stack = m.callStack();
        QCOMPARE(stack.size(), size_t(2));
        QCOMPARE(int(stack[0].returnAddress), p.address("after"));
        QCOMPARE(int(stack[1].returnAddress), p.address("back"));
        QCOMPARE(int(stack[1].to), p.address("sub2"));

        const uint64_t before = m.cycles();
        // The three steps run NOP, LD C,3 and the RET back to back; after them BC reads 0203h and
        // one frame is left.
        QCOMPARE(m.step(), StopReason::None);
        QCOMPARE(m.cycles() - before, uint64_t(4)); // NOP
        QCOMPARE(m.step(), StopReason::None);
        QCOMPARE(m.step(), StopReason::None); // RET
        QCOMPARE(int(m.reg(Machine::PC)), p.address("back"));
        QCOMPARE(int(m.reg(Machine::BC)), 0x0203);
        QCOMPARE(m.callStack().size(), size_t(1));

        // Registers and memory as a debugger sets them.
        ti82::Registers r = m.registers();
        // The debugger can set any register, including the shadow pair AF', and the machine reads
        // it back unchanged.
        r.de = 0xBEEF;
        r.af2 = 0x1234;
        m.setRegisters(r);
        QCOMPARE(int(m.registers().de), 0xBEEF);
        QCOMPARE(int(m.registers().af2), 0x1234);
        m.write(0x9000, 0x42);
        QCOMPARE(int(m.read(0x9000)), 0x42);

        // With the breakpoint removed, the run goes on from back to after and returns with A = 1.
        m.unwatch(uint16_t(p.address("sub2")));
        QCOMPARE(m.run(100000), StopReason::Returned);
        QCOMPARE(int(m.a()), 1);
    }

    // The hook receives the cycle count at each write to port 0. Between the two OUTs come LD A,n
    // (7 T-states) and the second OUT (n),A (11 T-states), so the two counts differ by 18.
    void linkWritesKeepTheirTime()
    {
        Machine m;
        ti82::CrashSystem system(m);
        std::vector<std::pair<uint64_t, uint8_t>> writes;
        m.setLinkHook([&writes](uint64_t cycle, uint8_t value) { writes.emplace_back(cycle, value); });
        const SandboxProgram p = startSource(system, " ld a,0FCh\n out (0),a\n ld a,0C0h\n out (0),a\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(100000), StopReason::Returned);
        QCOMPARE(writes.size(), size_t(2));
        QCOMPARE(int(writes[0].second), 0xFC);
        QCOMPARE(int(writes[1].second), 0xC0);
        QCOMPARE(writes[1].first - writes[0].first, uint64_t(7 + 11));
    }

    void rRegisterCounts()
    {
        Machine m;
        ti82::CrashSystem system(m);
        // SUB B gives the difference modulo 256, so the starting value of R does not change the
        // result.
        const SandboxProgram p = startSource(system, " ld a,r\n ld b,a\n nop\n nop\n ld a,r\n sub b\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(100000), StopReason::Returned);
        // LD B,A and two NOPs one fetch each, LD A,R two (ED and its opcode).
        QCOMPARE(int(m.a()), 5);
    }

    // The first machine's 256 copied bytes must hold at least 64 different values. The second
    // machine first runs a program that writes 1 to 1000h, then a new program is started on it. It
    // must still read exactly the same bytes, including the byte at address 0.
    void romAreaReadsFixedNoise()
    {
        // Programs take noise from ROM bytes: the 256 from 2000h copied by the
        // program, in two machines, the second after a run and a reset.
        const QByteArray copy = " ld hl,2000h\n ld de,9000h\n ld bc,256\n ldir\n ld a,(0)\n ld (9100h),a\n ret";
        QByteArray first;
        for (int run = 0; run < 2; ++run) {
            Machine m;
            ti82::CrashSystem system(m);
            if (run == 1) {
                QVERIFY(startSource(system, " ld a,1\n ld (1000h),a\n ret").ok());
                QCOMPARE(m.run(100000), StopReason::Returned);
            }
            const SandboxProgram p = startSource(system, copy);
            QVERIFY2(p.ok(), qPrintable(p.error));
            QCOMPARE(m.run(100000), StopReason::Returned);
            QByteArray bytes;
            // The loop reads 9000h to 9100h inclusive, 257 bytes: the 256 copied bytes plus the
            // byte stored from address 0.
            for (uint16_t a = 0x9000; a <= 0x9100; ++a)
                bytes.append(char(m.read(a)));
            if (run == 0) {
                first = bytes;
                // end() - 1 leaves out the byte from address 0, so only the 256 bytes from 2000h
                // are counted.
                QSet<char> values(bytes.begin(), bytes.end() - 1);
                QVERIFY2(values.size() >= 64, qPrintable(QString("%1 values").arg(values.size())));
            } else {
                QCOMPARE(bytes, first);
            }
        }
    }
};

// Builds main without a QApplication, since these tests need no event loop or GUI.
QTEST_APPLESS_MAIN(tst_SandboxMachine)
#include "tst_sandboxmachine.moc"
