#include "debug/machineworker.h"

#include "debug/hextext.h"
#include "debug/soundoutput.h"
#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/cycleprofile.h"
#include "ti82/debugger.h"
#include "ti82/machine.h"
#include "ti82/statefile.h"

#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// A slice is short enough that a command waits at most a few milliseconds.
constexpr quint64 SliceCycles = ti82::Machine::ClockHz / 250; // 4 ms of the calculator
constexpr quint64 FullSpeedSliceCycles = ti82::Machine::ClockHz / 50;
constexpr int FrameIntervalMs = 16;
constexpr int ProgressIntervalMs = 250;
// Behind by more than this, calculator speed stops trying to catch up.
constexpr qint64 MaxLagMs = 100;
// Never ahead by more than this: a slice is a few milliseconds of the calculator.
constexpr qint64 MaxAheadMs = 100;
constexpr quint64 MinimumKeyHold = ti82::Machine::ClockHz / 10; // 100 ms, as ti82run holds a key
// Below the system's key repeat (0.4 s), so that a tap never repeats.
constexpr quint64 MaximumKeyHold = ti82::Machine::ClockHz * 35 / 100;

// Why a step back or a walk back stands where it does when it is no breakpoint.
QString noHistoryLeft()
{
    return MachineWorker::tr("no instruction left in the history");
}

} // namespace

MachineWorker::MachineWorker()
    : m_machine(std::make_unique<ti82::Machine>())
    , m_system(std::make_unique<ti82::CrashSystem>(*m_machine))
    , m_profile(std::make_unique<ti82::CycleProfile>())
    , m_debugger(std::make_unique<ti82::Debugger>(*m_machine))
    , m_timer(new QTimer(this))
    , m_sound(std::make_unique<SoundOutput>())
{
    m_machine->setLinkHook([this](uint64_t cycle, uint8_t value) {
        if (m_soundOn)
            m_audio.write(cycle, value);
    });
    qRegisterMetaType<MachineSnapshot>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MachineWorker::slice);
    m_profile->attach(*m_machine);
    // Every stop, wherever it comes from, carries the profile after it.
    connect(this, &MachineWorker::stopped, this, &MachineWorker::sendProfile);
}

MachineWorker::~MachineWorker() = default;

void MachineWorker::load(const QByteArray &programFile, const std::vector<ti82::Breakpoint> &breakpoints,
                         const QList<quint32> &lineOfAddress, bool paused, int runTo)
{
    m_programFile = programFile;
    setBreakpoints(breakpoints);
    m_debugger->setLineMap(std::vector<uint32_t>(lineOfAddress.begin(), lineOfAddress.end()));
    QString error;
    if (!startProgram(error)) {
        m_loaded = false;
        emit loadFailed(error);
        return;
    }
    if (paused || runTo == m_machine->reg(ti82::Machine::PC)) {
        postFrame(true);
        emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
        return;
    }
    if (runTo >= 0)
        m_debugger->startTo(quint16(runTo));
    else
        m_debugger->start();
    emit running();
    schedule();
}

bool MachineWorker::startProgram(QString &error)
{
    std::vector<uint8_t> bytes(m_programFile.begin(), m_programFile.end());
    ti82::CrashProgram program;
    std::string why;
    if (!ti82::CrashProgram::fromFile(bytes, program, why) || !m_system->start(program, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    m_timer->stop();
    m_debugger->cancel();
    m_reversing = false;
    // The machine's cycles start again from where the program starts: a
    // clock kept from the run before would count from a cycle never reached.
    m_clock.invalidate();
    // A history of the run before would step back into another program.
    m_debugger->setHistory(false);
    m_debugger->setHistory(true);
    m_profile->clear();
    m_releases.clear();
    m_pressedAt.clear();
    m_loaded = true;
    m_firstFrame = true;
    m_lastFrame.clear();
    m_heard = false;
    m_soundOn = false;
    m_sound->stop();
    return true;
}

bool MachineWorker::reloadProgram()
{
    if (m_programFile.isEmpty())
        return false;
    QString error;
    if (!startProgram(error)) {
        emit loadFailed(error);
        return false;
    }
    return true;
}

void MachineWorker::restart()
{
    if (!reloadProgram())
        return;
    m_debugger->start();
    emit running();
    schedule();
}

void MachineWorker::restartTo(quint16 address)
{
    if (!reloadProgram())
        return;
    if (m_machine->reg(ti82::Machine::PC) == address) {
        postFrame(true);
        emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
        return;
    }
    m_debugger->runTo(address);
    emit running();
    schedule();
}

void MachineWorker::setBreakpoints(const std::vector<ti82::Breakpoint> &breakpoints)
{
    m_debugger->setBreakpoints(breakpoints);
}

void MachineWorker::setDataBreakpoints(const std::vector<ti82::DataBreakpoint> &breakpoints)
{
    m_debugger->setDataBreakpoints(breakpoints);
}

void MachineWorker::resume()
{
    if (!m_loaded || m_machine->finished() || m_debugger->busy())
        return;
    m_debugger->resume();
    emit running();
    schedule();
}

void MachineWorker::pause()
{
    if (!m_loaded || !m_debugger->busy())
        return;
    m_timer->stop();
    m_debugger->cancel();
    m_reversing = false;
    m_clock.invalidate();
    // A slice can end on the address of a call the sandbox carries out (a
    // ROM routine, CrASH's dispatcher, the interrupt): no source line is
    // there. Carry the call out, so the pause shows where the program is.
    const quint16 at = m_machine->reg(ti82::Machine::PC);
    bool waiting = false;
    if (m_machine->isTrap(at) && !m_machine->finished()) {
        m_machine->step();
        // A call that is still where it was after being carried out waits for a key.
        waiting = !m_machine->finished() && m_machine->reg(ti82::Machine::PC) == at;
    }
    updateSound();
    postFrame(true);
    MachineSnapshot s = snapshot(MachineSnapshot::State::Paused, {});
    s.waitingForKey = waiting;
    emit stopped(s);
}

void MachineWorker::stop()
{
    m_timer->stop();
    if (!m_loaded)
        return;
    m_loaded = false;
    m_debugger->cancel();
    m_reversing = false;
    m_clock.invalidate();
    updateSound();
    postFrame(true);
    emit stopped(snapshot(MachineSnapshot::State::Stopped, tr("stopped by the user")));
}

void MachineWorker::step(int kind)
{
    if (!m_loaded || m_machine->finished() || m_debugger->busy())
        return;
    switch (StepKind(kind)) {
    case StepKind::Into: m_debugger->stepInto(); break;
    case StepKind::Over: m_debugger->stepOver(); break;
    case StepKind::Out: m_debugger->stepOut(); break;
    }
    emit running();
    schedule();
}

void MachineWorker::runTo(quint16 address)
{
    if (!m_loaded || m_machine->finished() || m_debugger->busy())
        return;
    m_debugger->runTo(address);
    emit running();
    schedule();
}

void MachineWorker::setNextStatement(quint16 address)
{
    if (!standsStill())
        return;
    m_debugger->setNextStatement(address);
    emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
}

void MachineWorker::stepBack()
{
    if (!m_loaded || m_debugger->busy())
        return;
    if (!m_debugger->stepBack()) {
        emit stopped(snapshot(MachineSnapshot::State::Paused, noHistoryLeft()));
        return;
    }
    postFrame(true);
    emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
}

void MachineWorker::reverseContinue()
{
    if (!m_loaded || m_debugger->busy())
        return;
    m_reversing = true;
    m_debugger->reverseContinue();
    emit running();
    schedule();
}

void MachineWorker::pressKey(int scanCode)
{
    m_releases.removeIf([scanCode](const Release &r) { return r.scanCode == scanCode; });
    m_pressedAt.insert(scanCode, m_machine->cycles());
    m_machine->pressKey(uint8_t(scanCode));
}

void MachineWorker::releaseKey(int scanCode)
{
    const quint64 pressed = m_pressedAt.value(scanCode, 0);
    m_pressedAt.remove(scanCode);
    m_releases.append({scanCode, pressed + MinimumKeyHold, pressed + MaximumKeyHold});
    releaseDueKeys();
}

void MachineWorker::releaseDueKeys()
{
    const quint64 now = m_machine->cycles();
    m_releases.removeIf([this, now](const Release &r) {
        if (r.dueCycle > now || (now < r.giveUpCycle && !m_machine->keypad().seen(uint8_t(r.scanCode))))
            return false;
        m_machine->releaseKey(uint8_t(r.scanCode));
        return true;
    });
}

void MachineWorker::setFullSpeed(bool full)
{
    m_fullSpeed = full;
    m_clock.invalidate();
    updateSound();
}

void MachineWorker::setMuted(bool muted)
{
    m_muted = muted;
    updateSound();
}

void MachineWorker::updateSound()
{
    const bool on = m_loaded && m_debugger->command() == ti82::Debugger::Command::Continue && !m_fullSpeed && !m_muted;
    if (on == m_soundOn)
        return;
    m_soundOn = on;
    if (on) {
        m_audio.reset(m_machine->cycles(), m_machine->linkPort());
    } else {
        m_audio.clearSamples();
        m_sound->stop();
    }
}

void MachineWorker::playSound()
{
    if (!m_soundOn)
        return;
    m_audio.render(m_machine->cycles());
    m_audio.take(m_samples);
    if (!m_heard)
        m_heard = std::any_of(m_samples.begin(), m_samples.end(), [](int16_t s) { return s != 0; });
    if (m_heard)
        m_sound->play(m_samples);
}

bool MachineWorker::standsStill() const
{
    return m_loaded && !m_machine->finished() && !m_debugger->busy();
}

void MachineWorker::setRegisters(const ti82::Registers &registers)
{
    if (!standsStill())
        return;
    m_machine->setRegisters(registers);
    emit edited(snapshot(MachineSnapshot::State::Paused, {}));
}

void MachineWorker::writeMemory(quint16 address, const QByteArray &bytes)
{
    if (!standsStill())
        return;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        m_machine->write(quint16(address + i), uint8_t(bytes.at(i)));
    emit edited(snapshot(MachineSnapshot::State::Paused, {}));
}

void MachineWorker::setStopOnCodeWrite(bool stop)
{
    m_machine->setStopOnCodeWrite(stop);
}

void MachineWorker::schedule()
{
    updateSound();
    if (!m_debugger->busy())
        return;
    // Walking back is no run of the calculator: no speed to keep to, and
    // the cycle count goes down.
    if (m_reversing) {
        m_clock.invalidate();
        m_timer->start(0);
        return;
    }
    qint64 delay = 0;
    // Every command keeps to the calculator's speed when it is chosen: a
    // step over a call that waits for a key must not burn a core.
    if (!m_fullSpeed) {
        if (!m_clock.isValid()) {
            m_clock.start();
            m_clockBase = m_machine->cycles();
        }
        // Signed: a step back or a state loaded since puts the cycles below the clock's base.
        const qint64 ran = qint64(m_machine->cycles()) - qint64(m_clockBase);
        const qint64 due = ran * 1000 / qint64(ti82::Machine::ClockHz);
        delay = due - m_clock.elapsed();
        if (ran < 0 || delay < -MaxLagMs || delay > MaxAheadMs) {
            m_clock.start();
            m_clockBase = m_machine->cycles();
            delay = 0;
        }
    } else {
        m_clock.invalidate();
    }
    m_timer->start(int(std::max<qint64>(0, delay)));
}

void MachineWorker::slice()
{
    releaseDueKeys();
    ti82::StopReason reason = m_debugger->advance(m_reversing || m_fullSpeed ? FullSpeedSliceCycles : SliceCycles);
    settle(reason);
}

void MachineWorker::settle(ti82::StopReason reason)
{
    // A walk back ends at its target only when the history ran out.
    const bool historyRanOut = m_reversing && reason == ti82::StopReason::Target;
    if (reason != ti82::StopReason::CycleLimit)
        m_reversing = false;
    switch (reason) {
    case ti82::StopReason::None: return;
    case ti82::StopReason::CycleLimit:
        playSound();
        postFrame(false);
        if (!m_progressClock.isValid() || m_progressClock.elapsed() >= ProgressIntervalMs) {
            m_progressClock.start();
            emit progress(snapshot(MachineSnapshot::State::Running, {}));
        }
        schedule();
        return;
    case ti82::StopReason::Breakpoint:
    case ti82::StopReason::Target:
    case ti82::StopReason::DataBreakpoint: {
        m_clock.invalidate();
        updateSound();
        postFrame(true);
        QString why;
        int accessAddress = -1;
        if (reason == ti82::StopReason::DataBreakpoint) {
            why = dataHitText();
            if (const std::optional<ti82::DataHit> hit = m_debugger->lastDataHit())
                accessAddress = hit->pc;
        } else if (historyRanOut) {
            why = noHistoryLeft();
        }
        MachineSnapshot s = snapshot(MachineSnapshot::State::Paused, why);
        s.accessAddress = accessAddress;
        emit stopped(s);
        return;
    }
    case ti82::StopReason::Returned:
    case ti82::StopReason::ExitedToOs: finish(MachineSnapshot::State::Ended); return;
    default: finish(MachineSnapshot::State::Stopped, QString::fromStdString(m_machine->stopMessage())); return;
    }
}

void MachineWorker::finish(MachineSnapshot::State state, const QString &reason)
{
    m_debugger->cancel();
    m_loaded = false;
    m_clock.invalidate();
    updateSound();
    postFrame(true);
    MachineSnapshot s = snapshot(state, reason);
    if (state == MachineSnapshot::State::Stopped && m_machine->finished())
        s.faultAddress = m_machine->stopAddress();
    emit stopped(s);
}

void MachineWorker::postFrame(bool force)
{
    if (!force && m_frameClock.isValid() && m_frameClock.elapsed() < FrameIntervalMs)
        return;
    const ti82::Lcd &lcd = m_machine->lcd();
    QByteArray levels(ti82::Lcd::Width * ti82::Lcd::Height, Qt::Uninitialized);
    // While the program runs the glass shows what the eye sees; stopped or
    // stepping, the picture as it is, so each change a step makes shows.
    lcd.greyLevels(reinterpret_cast<uint8_t *>(levels.data()),
                   m_debugger->command() != ti82::Debugger::Command::Continue || !m_loaded);
    m_frameClock.start();
    if (!m_firstFrame && levels == m_lastFrame && lcd.displayOn() == m_lastDisplayOn
        && lcd.contrast() == m_lastContrast)
        return;
    m_lastFrame = levels;
    m_lastDisplayOn = lcd.displayOn();
    m_lastContrast = lcd.contrast();
    emit frame(levels, lcd.displayOn(), lcd.contrast());
    if (m_firstFrame) {
        m_firstFrame = false;
        emit started();
    }
}

MachineSnapshot MachineWorker::snapshot(MachineSnapshot::State state, const QString &reason) const
{
    MachineSnapshot s;
    s.state = state;
    s.registers = m_machine->registers();
    s.memory.resize(0x10000);
    for (int address = 0; address < 0x10000; ++address)
        s.memory[address] = char(m_machine->read(quint16(address)));
    s.callStack = m_machine->callStack();
    s.disassembly = disassembly(m_machine->reg(ti82::Machine::PC));
    s.cycles = m_machine->cycles();
    s.reason = reason;
    return s;
}

QString MachineWorker::dataHitText() const
{
    const std::optional<ti82::DataHit> hit = m_debugger->lastDataHit();
    if (!hit)
        return {};
    const QString value = hexText(hit->value, 2) + QLatin1Char('h');
    switch (hit->kind) {
    case ti82::DataBreakpoint::Kind::Read: return tr("read %1 from %2").arg(value, hexAddress(hit->address));
    case ti82::DataBreakpoint::Kind::Write: return tr("wrote %1 to %2").arg(value, hexAddress(hit->address));
    case ti82::DataBreakpoint::Kind::PortIn:
        return tr("IN %1 from port %2h").arg(value, hexText(hit->address & 0xFF, 2));
    case ti82::DataBreakpoint::Kind::PortOut:
        return tr("OUT %1 to port %2h").arg(value, hexText(hit->address & 0xFF, 2));
    case ti82::DataBreakpoint::Kind::Access: break;
    }
    return {};
}

std::vector<DisassembledInstruction> MachineWorker::disassembly(quint16 pc) const
{
    constexpr int Before = 16; // bytes looked back for the instructions before the PC
    constexpr int After = 16;  // instructions from the PC on
    // Decoding backwards has no single answer: the earliest start within
    // reach whose instructions, one after the other, land on the PC, and
    // that is known to start an instruction (one ran there, or a source
    // line starts there); without one, the earliest that lands at all (a
    // byte inside an instruction can look like one that lands).
    const auto knownStart = [this](quint16 address) {
        const uint32_t line = m_debugger->lineAt(address);
        return m_profile->executions(address) > 0 || (line != 0 && m_debugger->lineAt(quint16(address - 1)) != line);
    };
    quint16 start = pc;
    std::optional<quint16> landing;
    for (int back = Before; back > 0; --back) {
        quint16 address = quint16(pc - back);
        while (address != pc && quint16(pc - address) <= back) {
            int length = 1;
            m_machine->disassemble(address, &length);
            address = quint16(address + std::max(1, length));
        }
        if (address != pc)
            continue;
        if (knownStart(quint16(pc - back))) {
            landing.reset();
            start = quint16(pc - back);
            break;
        }
        if (!landing)
            landing = quint16(pc - back);
    }
    if (landing)
        start = *landing;
    std::vector<DisassembledInstruction> lines;
    quint16 address = start;
    int afterPc = 0;
    while (afterPc < After) {
        if (address == pc || afterPc > 0)
            ++afterPc;
        int length = 1;
        DisassembledInstruction line;
        line.address = address;
        line.text = QString::fromStdString(m_machine->disassemble(address, &length));
        length = std::max(1, length);
        for (int i = 0; i < length; ++i)
            line.bytes += char(m_machine->read(quint16(address + i)));
        lines.push_back(line);
        address = quint16(address + length);
    }
    return lines;
}

void MachineWorker::saveState(const QString &path)
{
    std::string error;
    if (!m_loaded)
        error = "no program has run yet";
    else
        ti82::StateFile::write(QFile::encodeName(path).toStdString(), *m_machine, *m_system, error);
    emit stateSaved(QString::fromStdString(error));
}

void MachineWorker::loadState(const QString &path)
{
    std::string error;
    if (!m_loaded) {
        emit stateLoaded(QStringLiteral("a saved state goes on from a program's run: run the program first"));
        return;
    }
    if (!ti82::StateFile::read(QFile::encodeName(path).toStdString(), *m_machine, *m_system, error)) {
        emit stateLoaded(QString::fromStdString(error));
        return;
    }
    m_timer->stop();
    m_debugger->cancel();
    m_reversing = false;
    m_debugger->setHistory(false);
    m_debugger->setHistory(true);
    m_releases.clear();
    m_pressedAt.clear();
    m_clock.invalidate();
    m_lastFrame.clear();
    postFrame(true);
    emit stateLoaded(QString());
    if (m_machine->finished())
        emit stopped(snapshot(MachineSnapshot::State::Stopped, QString::fromStdString(m_machine->stopMessage())));
    else
        emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
}

void MachineWorker::sendProfile()
{
    m_profile->settle(*m_machine);
    QList<quint64> executions(0x10000), tstates(0x10000);
    for (int address = 0; address < 0x10000; ++address) {
        executions[address] = m_profile->executions(quint16(address));
        tstates[address] = m_profile->tstates(quint16(address));
    }
    emit profiled(executions, tstates, m_profile->calls(), m_profile->interruptTstates());
}
