// The machine's one state: whatever puts it back (a saved state, a step
// back, a new PC) must leave the machine as a run that never stopped would
// be, the CPU's hidden sleep in HALT and EI's delay included, the glass
// showing the screen, the keys and CrASH's own memory with it.

#include "sandboxprogram.h"

#include "ti82/debugger.h"
#include "ti82/linkaudio.h"
#include "ti82/machine.h"
#include "ti82/statefile.h"

#include <QTest>

#include <random>

using ti82::Machine;
using ti82::StopReason;

namespace {

// Counts BC down with interrupts on, then sleeps in HALT until the next one.
const QByteArray SpinThenHalt = R"(
        ei
        ld bc,5000
Spin:   ld e,7
        dec bc
        ld a,b
        or c
        jr nz,Spin
Wait:   halt
        jr Wait
)";

// Runs one instruction at a time until `interrupts` more are taken; each
// interrupt must come back where the CPU stood (past the HALT it slept in).
bool interruptsReturnWhereTheyCame(Machine &m, int interrupts, QString &why)
{
    const uint64_t goal = m.interruptsTaken() + uint64_t(interrupts);
    for (int i = 0; i < 2000000 && m.interruptsTaken() < goal; ++i) {
        const uint64_t before = m.interruptsTaken();
        if (m.step() != StopReason::None) {
            why = QString::fromStdString(m.stopMessage());
            return false;
        }
        if (m.interruptsTaken() == before)
            continue;
        const ti82::CallFrame &f = m.callFrames().back();
        const uint16_t expected = uint16_t(f.from + (m.read(f.from) == 0x76 ? 1 : 0));
        if (f.returnAddress != expected) {
            why = QString("an interrupt at %1 returns to %2").arg(f.from, 4, 16).arg(f.returnAddress, 4, 16);
            return false;
        }
    }
    return m.interruptsTaken() >= goal || (why = "no interrupt came", false);
}

// A step into HALT sleeps to the tick and takes it: only a run can end asleep.
void runUntilAsleep(Machine &m, uint16_t at)
{
    for (int i = 0; i < 1000000 && !(m.reg(Machine::PC) == at && (m.hiddenState() & Machine::Halted)); ++i)
        m.run(100);
}

std::vector<uint8_t> darkPixels(const Machine &m, bool settled)
{
    std::vector<uint8_t> levels(size_t(ti82::Lcd::Width * ti82::Lcd::Height));
    m.lcd().greyLevels(levels.data(), settled);
    return levels;
}

int countDark(const std::vector<uint8_t> &levels)
{
    return int(std::count_if(levels.begin(), levels.end(), [](uint8_t l) { return l >= 128; }));
}

// Column 0, all 64 rows, dark and light in turn about every 9 ms: the eye
// sees grey there.
const QByteArray Flicker = R"(
        di
        ld c,0FFh
Frame:  ld a,20h
        out (10h),a
        ld a,80h
        out (10h),a
        ld b,64
Row:    ld a,c
        out (11h),a
        djnz Row
        ld a,c
        cpl
        ld c,a
        ld hl,2000
Delay:  dec hl
        ld a,h
        or l
        jr nz,Delay
        jr Frame
)";

// The same column in a fixed pattern, and nothing more.
const QByteArray Picture = R"(
        di
        ld a,20h
        out (10h),a
        ld a,80h
        out (10h),a
        ld b,64
Row:    ld a,0AAh
        out (11h),a
        djnz Row
Stay:   jr Stay
)";

// A program of random pieces that each leave the stack and the program
// alone: loads, arithmetic, pushes and pops, the LCD's and the link port's
// ports, the keys, the interrupt mask and the timer's speed, EI, HALT, IM 2
// (I stays below 80h: the system's handler), CrASH's random numbers.
QByteArray generatedProgram(uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return int(random() % uint32_t(n)); };
    QByteArray code = " ld hl,0B000h\nMain:\n";
    for (int i = 0; i < 60; ++i) {
        const int n = pick(256);
        switch (pick(17)) {
        case 14: code += " call RAND\n ld (hl),a\n"; break;
        case 15: code += " ld a," + QByteArray::number(0x09 + n % 3) + "\n out (3),a\n"; break;
        case 16: code += " ld a," + QByteArray::number((n % 4) * 2) + "\n out (4),a\n"; break;
        case 0: code += QByteArray(" ld a,") + QByteArray::number(n) + "\n"; break;
        case 1: code += " ld b,a\n ld c," + QByteArray::number(n) + "\n add a,c\n daa\n"; break;
        case 2: code += " sub b\n rla\n adc a,c\n xor " + QByteArray::number(n) + "\n"; break;
        case 3: code += " push bc\n push af\n pop de\n pop bc\n"; break;
        case 4: code += " ld l," + QByteArray::number(n) + "\n ld (hl),a\n inc (hl)\n ld e,(hl)\n"; break;
        case 5: code += " ld a," + QByteArray::number(0x80 + n % 64) + "\n out (10h),a\n"; break;
        case 6: code += " ld a," + QByteArray::number(0x20 + n % 12) + "\n out (10h),a\n"; break;
        case 7: code += " ld a," + QByteArray::number(n) + "\n out (11h),a\n"; break;
        case 8: code += " in a,(11h)\n in a,(11h)\n ld d,a\n"; break;
        case 9: {
            static const char *const Lines[] = {"0C0h", "0D4h", "0E8h", "0FCh"};
            code += QByteArray(" ld a,") + Lines[n % 4] + "\n out (0),a\n";
            break;
        }
        case 10: code += " ld a," + QByteArray::number(n | 0x01) + "\n out (1),a\n in a,(1)\n ld (hl),a\n"; break;
        case 11: code += " ei\n halt\n"; break;
        case 12: code += n % 2 ? " im 2\n ei\n" : " im 1\n di\n"; break;
        default: code += " ld a,(KEY_0)\n ld d,a\n inc hl\n ld h,0B0h\n"; break;
        }
    }
    code += " jp Main\n";
    return code;
}

struct KeyEvent {
    uint64_t cycle;
    uint8_t key;
    bool press;
};

// One way of going through a run: what is done to the machine at each of
// the run's stops.
enum class Variant { Straight, SavedAndLoaded, SteppedBackAndForward, PcSetToItself };

struct Outcome {
    std::vector<uint8_t> state;
    std::vector<uint8_t> greys;
    std::vector<int16_t> sound;
};

Outcome runVariant(const QByteArray &code, uint32_t seed, Variant variant)
{
    // The stops fall at the same times in every variant (a CPU asleep in
    // HALT counts R by the run's slices).
    std::mt19937 random(seed * 7919u + 1);
    std::mt19937 steps(seed + 17);
    auto machine = std::make_unique<Machine>();
    auto system = std::make_unique<ti82::CrashSystem>(*machine);
    const SandboxProgram program = startSource(*system, code);
    if (!program.ok())
        return {};
    if (variant == Variant::SteppedBackAndForward)
        machine->setHistory(true);
    ti82::LinkAudio audio;
    audio.reset(machine->cycles(), machine->linkPort());
    const auto hook = [&audio](uint64_t cycle, uint8_t value) { audio.write(cycle, value); };
    machine->setLinkHook(hook);

    // The same keys at the same times in every variant.
    std::mt19937 keys(seed);
    std::vector<KeyEvent> events;
    for (uint64_t t = 20000; t < 1500000; t += 20000 + keys() % 90000) {
        const uint8_t key = uint8_t(1 + keys() % 0x38);
        events.push_back({t, key, true});
        events.push_back({t + 5000 + keys() % 40000, key, false});
    }
    std::sort(events.begin(), events.end(), [](const KeyEvent &a, const KeyEvent &b) { return a.cycle < b.cycle; });

    const uint64_t end = 1600000;
    size_t next = 0;
    while (machine->cycles() < end && !machine->finished()) {
        const uint64_t sliceStart = machine->cycles();
        uint64_t until = next < events.size() ? std::min(end, events[next].cycle) : end;
        until = std::min(until, machine->cycles() + 30000 + random() % 70000);
        machine->run(until - std::min(until, machine->cycles()));
        const size_t firstEvent = next;
        const auto applyEvents = [&machine, &events](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                if (events[i].press)
                    machine->pressKey(events[i].key);
                else
                    machine->releaseKey(events[i].key);
            }
        };
        while (next < events.size() && events[next].cycle <= machine->cycles())
            ++next;
        applyEvents(firstEvent, next);
        if (machine->finished())
            break;
        // The glass starts afresh once put back: the last two windows of
        // the run show the greys as they are.
        if (machine->cycles() + 2 * ti82::LcdPersistence::Window > end && variant != Variant::PcSetToItself)
            continue;
        switch (variant) {
        case Variant::Straight: break;
        case Variant::SavedAndLoaded: {
            const std::vector<uint8_t> saved = ti82::StateFile::save(*machine, *system);
            auto loaded = std::make_unique<Machine>();
            auto loadedSystem = std::make_unique<ti82::CrashSystem>(*loaded);
            startSource(*loadedSystem, code);
            std::string error;
            if (!ti82::StateFile::load(saved.data(), saved.size(), *loaded, *loadedSystem, error))
                return {};
            loaded->setLinkHook(hook);
            system = std::move(loadedSystem);
            machine = std::move(loaded);
            break;
        }
        case Variant::SteppedBackAndForward: {
            // No sound while stepping, as in the window.
            machine->setLinkHook({});
            const int k = 1 + int(steps() % 300);
            int stepped = 0;
            for (; stepped < k && !machine->finished(); ++stepped)
                machine->step();
            for (int i = 0; i < stepped; ++i)
                machine->stepBack();
            // Back over the keys just pressed and on to here again: the
            // keys go up with the step back and are pressed again here. Not
            // back past the last stop: a CPU asleep in HALT counts R by the
            // runs that wake it.
            const uint64_t here = machine->cycles();
            for (int i = int(steps() % 300); i > 0 && machine->cycles() > sliceStart && machine->stepBack();)
                --i;
            machine->clearStop();
            machine->run(here - machine->cycles());
            applyEvents(firstEvent, next);
            machine->setLinkHook(hook);
            break;
        }
        case Variant::PcSetToItself:
            machine->setReg(Machine::PC, machine->reg(Machine::PC));
            machine->setRegisters(machine->registers());
            break;
        }
    }
    machine->clearStop();
    audio.render(machine->cycles());
    return {ti82::StateFile::save(*machine, *system), darkPixels(*machine, false), audio.samples()};
}

} // namespace

class tst_MachineState : public QObject {
    Q_OBJECT

private slots:
    // Asleep in HALT, the CPU is woken by the next interrupt, which returns
    // past the HALT; once PC is put elsewhere, it must return where it came.
    void pcReplacedWhileAsleep_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("set next statement") << "next";
        QTest::newRow("registers edited") << "registers";
        QTest::newRow("a state saved in the loop loaded") << "load";
        QTest::newRow("a state saved asleep loaded into a running machine") << "loadAsleep";
        QTest::newRow("stepped back past an interrupt") << "back";
    }

    void pcReplacedWhileAsleep()
    {
        QFETCH(QString, how);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, SpinThenHalt);
        QVERIFY2(p.ok(), qPrintable(p.error));
        const uint16_t spin = uint16_t(p.address("Spin"));
        const uint16_t wait = uint16_t(p.address("Wait"));
        m.setHistory(how == "back");
        for (int i = 0; i < 10 && m.reg(Machine::PC) != spin; ++i)
            m.step();
        const std::vector<uint8_t> inLoop = ti82::StateFile::save(m, system);
        runUntilAsleep(m, wait);
        QVERIFY(m.hiddenState() & Machine::Halted);
        std::string error;
        if (how == "next") {
            ti82::Debugger debugger(m);
            debugger.setNextStatement(spin);
        } else if (how == "registers") {
            ti82::Registers r = m.registers();
            r.pc = spin;
            m.setRegisters(r);
        } else if (how == "load") {
            QVERIFY2(ti82::StateFile::load(inLoop.data(), inLoop.size(), m, system, error), error.c_str());
        } else if (how == "loadAsleep") {
            const std::vector<uint8_t> asleep = ti82::StateFile::save(m, system);
            Machine other;
            ti82::CrashSystem otherSystem(other);
            QVERIFY(startSource(otherSystem, SpinThenHalt).ok());
            QVERIFY2(ti82::StateFile::load(asleep.data(), asleep.size(), other, otherSystem, error), error.c_str());
            QCOMPARE(int(other.hiddenState()), int(Machine::Halted));
            QString why;
            QVERIFY2(interruptsReturnWhereTheyCame(other, 3, why), qPrintable(why));
            return;
        } else {
            // Wake once, sleep again, then back into the loop before the first sleep.
            const uint64_t taken = m.interruptsTaken();
            while (m.interruptsTaken() == taken)
                m.step();
            runUntilAsleep(m, wait);
            QVERIFY(m.hiddenState() & Machine::Halted);
            while (!(m.reg(Machine::PC) >= spin && m.reg(Machine::PC) < wait) && m.stepBack()) {
            }
            QVERIFY(m.reg(Machine::PC) >= spin && m.reg(Machine::PC) < wait);
        }
        QCOMPARE(int(m.hiddenState() & Machine::Halted), 0);
        QString why;
        QVERIFY2(interruptsReturnWhereTheyCame(m, 3, why), qPrintable(why));
    }

    // EI's delay stands between two instructions: a state saved there, or
    // a step back to there, keeps the interrupt out for one more instruction.
    void eiDelayKept()
    {
        Machine m;
        ti82::CrashSystem system(m);
        QVERIFY(startSource(system, " di\nLoop: ld a,(9000h)\n inc a\n ld (9000h),a\n ei\n nop\n di\n jr Loop").ok());
        m.setHistory(true);
        // Up to the EI with a tick pending: the interrupt comes after the NOP.
        while (!(m.pendingInterrupts() && m.read(uint16_t(m.reg(Machine::PC) - 1)) == 0xFB))
            m.step();
        QCOMPARE(int(m.hiddenState()), int(Machine::EiDelay));
        const std::vector<uint8_t> saved = ti82::StateFile::save(m, system);
        Machine loaded;
        ti82::CrashSystem loadedSystem(loaded);
        QVERIFY(
            startSource(loadedSystem, " di\nLoop: ld a,(9000h)\n inc a\n ld (9000h),a\n ei\n nop\n di\n jr Loop").ok());
        std::string error;
        QVERIFY2(ti82::StateFile::load(saved.data(), saved.size(), loaded, loadedSystem, error), error.c_str());
        QCOMPARE(int(loaded.hiddenState()), int(Machine::EiDelay));
        m.step();
        QVERIFY(m.stepBack());
        QCOMPARE(int(m.hiddenState()), int(Machine::EiDelay));
        // Both take the interrupt after the NOP, not before it.
        for (Machine *machine : {&m, &loaded}) {
            const uint64_t taken = machine->interruptsTaken();
            machine->step();
            QCOMPARE(machine->interruptsTaken(), taken + 1);
            QCOMPARE(machine->read(machine->callFrames().back().from - 1), uint8_t(0x00));
        }
    }

    // A loaded state shows its screen on the glass at once, and a flickering
    // program's greys come back as they were.
    void loadedStateShowsItsScreen_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("grey");
        QTest::newRow("picture") << Picture << false;
        QTest::newRow("grey") << Flicker << true;
    }

    void loadedStateShowsItsScreen()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, grey);
        Machine whole;
        ti82::CrashSystem wholeSystem(whole);
        QVERIFY(startSource(wholeSystem, code).ok());
        whole.run(uint64_t(Machine::ClockHz));
        const std::vector<uint8_t> saved = ti82::StateFile::save(whole, wholeSystem);
        const std::vector<uint8_t> settled = darkPixels(whole, true);

        Machine m;
        ti82::CrashSystem system(m);
        QVERIFY(startSource(system, code).ok());
        std::string error;
        QVERIFY2(ti82::StateFile::load(saved.data(), saved.size(), m, system, error), error.c_str());
        if (!grey)
            QCOMPARE(countDark(settled), 4 * ti82::Lcd::Height);
        QCOMPARE(darkPixels(m, false), settled);

        whole.run(Machine::ClockHz / 5);
        m.run(Machine::ClockHz / 5);
        const std::vector<uint8_t> expected = darkPixels(whole, false);
        const std::vector<uint8_t> seen = darkPixels(m, false);
        QCOMPARE(expected[0] > 60 && expected[0] < 200, grey);
        for (size_t i = 0; i < seen.size(); ++i)
            QVERIFY2(std::abs(int(seen[i]) - int(expected[i])) <= 12,
                     qPrintable(QString("pixel %1: %2, not %3").arg(i).arg(seen[i]).arg(expected[i])));
    }

    // A fault stop is where a step back helps most: it goes back to the
    // instruction that made the fault, and the machine runs again from there.
    void stepBackAfterAFault_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("reason");
        QTest::newRow("jumped into the ROM")
            << QByteArray(" ld a,1\nFault: jp 4000h") << int(StopReason::JumpedIntoRom);
        QTest::newRow("halted for ever") << QByteArray(" di\n ld a,1\nFault: halt") << int(StopReason::HaltForever);
    }

    void stepBackAfterAFault()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, reason);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, code);
        QVERIFY2(p.ok(), qPrintable(p.error));
        m.setHistory(true);
        QCOMPARE(int(m.run(100000)), reason);
        QVERIFY(m.finished());
        ti82::Debugger debugger(m);
        QVERIFY(debugger.stepBack());
        QCOMPARE(int(m.reg(Machine::PC)), p.address("Fault"));
        QVERIFY(!m.finished());
        QCOMPARE(int(m.hiddenState()), 0);
        // The jump runs, and the fault shows before what it reached.
        for (int i = 0; i < 2 && !m.finished(); ++i)
            m.step();
        QCOMPARE(int(m.stopReason()), reason);
    }

    // Another program's state would name wrong lines: refused, the machine kept.
    void stateOfAnotherProgramRefused()
    {
        Machine m;
        ti82::CrashSystem system(m);
        QVERIFY(startSource(system, Picture).ok());
        m.run(50000);
        const std::vector<uint8_t> saved = ti82::StateFile::save(m, system);

        Machine other;
        ti82::CrashSystem otherSystem(other);
        QVERIFY(startSource(otherSystem, Flicker).ok());
        other.run(70000);
        const std::vector<uint8_t> before = ti82::StateFile::save(other, otherSystem);
        std::string error;
        ti82::StateFile::Refusal refusal = ti82::StateFile::Refusal::None;
        QVERIFY(!ti82::StateFile::load(saved.data(), saved.size(), other, otherSystem, error, &refusal));
        QCOMPARE(int(refusal), int(ti82::StateFile::Refusal::OtherProgram));
        QVERIFY2(QString::fromStdString(error).contains("another program"), error.c_str());
        QVERIFY(ti82::StateFile::save(other, otherSystem) == before);

        // A stand-in with no program takes the state's, and saves it again as its.
        Machine bare;
        ti82::CrashSystem bareSystem(bare);
        bareSystem.prepare();
        QVERIFY2(ti82::StateFile::load(saved.data(), saved.size(), bare, bareSystem, error), error.c_str());
        QCOMPARE(bareSystem.program(), system.program());
        QVERIFY(ti82::StateFile::save(bare, bareSystem) == saved);
    }

    // Every way of putting the state back ends where the straight run ends:
    // the whole state, the glass and the sound.
    void sameEndEveryWay_data()
    {
        QTest::addColumn<uint32_t>("seed");
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }

    void sameEndEveryWay()
    {
        QFETCH(uint32_t, seed);
        const QByteArray code = generatedProgram(seed);
        const Outcome straight = runVariant(code, seed, Variant::Straight);
        QVERIFY(!straight.state.empty());
        for (Variant v : {Variant::SavedAndLoaded, Variant::SteppedBackAndForward, Variant::PcSetToItself}) {
            const Outcome other = runVariant(code, seed, v);
            size_t diff = 26; // past the header and its checksum
            while (diff < other.state.size() && diff < straight.state.size()
                   && other.state[diff] == straight.state[diff])
                ++diff;
            QVERIFY2(other.state == straight.state,
                     qPrintable(QString("variant %1: another state from byte %2").arg(int(v)).arg(diff)));
            QVERIFY2(other.sound == straight.sound || v == Variant::SteppedBackAndForward,
                     qPrintable(QString("variant %1: another sound").arg(int(v))));
            for (size_t i = 0; i < other.greys.size(); ++i)
                QVERIFY2(std::abs(int(other.greys[i]) - int(straight.greys[i])) <= 12,
                         qPrintable(QString("variant %1: pixel %2 is %3, not %4")
                                        .arg(int(v))
                                        .arg(i)
                                        .arg(other.greys[i])
                                        .arg(straight.greys[i])));
        }
    }
};

QTEST_APPLESS_MAIN(tst_MachineState)
#include "tst_machinestate.moc"
