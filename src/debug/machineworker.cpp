#include "debug/machineworker.h"

#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/debugger.h"
#include "ti82/machine.h"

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
constexpr quint64 MinimumKeyHold = ti82::Machine::ClockHz / 20; // 50 ms, as ti82run holds a key

} // namespace

MachineWorker::MachineWorker()
    : m_machine(std::make_unique<ti82::Machine>())
    , m_system(std::make_unique<ti82::CrashSystem>(*m_machine))
    , m_debugger(std::make_unique<ti82::Debugger>(*m_machine))
    , m_timer(new QTimer(this))
{
    qRegisterMetaType<MachineSnapshot>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MachineWorker::slice);
}

MachineWorker::~MachineWorker() = default;

void MachineWorker::load(const QByteArray &programFile, const QList<quint16> &breakpoints,
                         const QList<quint32> &lineOfAddress, bool paused)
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
    if (paused) {
        postFrame(true);
        emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
        return;
    }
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
    m_releases.clear();
    m_pressedAt.clear();
    m_loaded = true;
    m_firstFrame = true;
    m_lastFrame.clear();
    return true;
}

void MachineWorker::restart()
{
    if (m_programFile.isEmpty())
        return;
    QString error;
    if (!startProgram(error)) {
        emit loadFailed(error);
        return;
    }
    m_debugger->start();
    emit running();
    schedule();
}

void MachineWorker::setBreakpoints(const QList<quint16> &breakpoints)
{
    m_debugger->setBreakpoints(std::vector<uint16_t>(breakpoints.begin(), breakpoints.end()));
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
    // A slice can end on the address of a call the sandbox carries out (a
    // ROM routine, CrASH's dispatcher, the interrupt): no source line is
    // there. Carry the call out, so the pause shows where the program is.
    if (m_machine->isTrap(m_machine->reg(ti82::Machine::PC)) && !m_machine->finished())
        m_machine->step();
    postFrame(true);
    emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
}

void MachineWorker::stop()
{
    m_timer->stop();
    if (!m_loaded)
        return;
    m_loaded = false;
    m_debugger->cancel();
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

void MachineWorker::pressKey(int scanCode)
{
    m_releases.removeIf([scanCode](const Release &r) { return r.scanCode == scanCode; });
    m_pressedAt.insert(scanCode, m_machine->cycles());
    m_machine->pressKey(uint8_t(scanCode));
}

void MachineWorker::releaseKey(int scanCode)
{
    const quint64 due = m_pressedAt.value(scanCode, 0) + MinimumKeyHold;
    m_pressedAt.remove(scanCode);
    if (m_machine->cycles() >= due)
        m_machine->releaseKey(uint8_t(scanCode));
    else
        m_releases.append({scanCode, due});
}

void MachineWorker::releaseDueKeys()
{
    const quint64 now = m_machine->cycles();
    m_releases.removeIf([this, now](const Release &r) {
        if (r.dueCycle > now)
            return false;
        m_machine->releaseKey(uint8_t(r.scanCode));
        return true;
    });
}

void MachineWorker::setFullSpeed(bool full)
{
    m_fullSpeed = full;
    m_clock.invalidate();
}

void MachineWorker::schedule()
{
    if (!m_debugger->busy())
        return;
    qint64 delay = 0;
    // Every command keeps to the calculator's speed when it is chosen: a
    // step over a call that waits for a key must not burn a core.
    if (!m_fullSpeed) {
        if (!m_clock.isValid()) {
            m_clock.start();
            m_clockBase = m_machine->cycles();
        }
        const qint64 due = qint64((m_machine->cycles() - m_clockBase) * 1000 / ti82::Machine::ClockHz);
        delay = due - m_clock.elapsed();
        if (delay < -MaxLagMs) {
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
    settle(m_debugger->advance(m_fullSpeed ? FullSpeedSliceCycles : SliceCycles));
}

void MachineWorker::settle(ti82::StopReason reason)
{
    switch (reason) {
    case ti82::StopReason::None: return;
    case ti82::StopReason::CycleLimit:
        postFrame(false);
        if (!m_progressClock.isValid() || m_progressClock.elapsed() >= ProgressIntervalMs) {
            m_progressClock.start();
            emit progress(snapshot(MachineSnapshot::State::Running, {}));
        }
        schedule();
        return;
    case ti82::StopReason::Breakpoint:
    case ti82::StopReason::Target:
        m_clock.invalidate();
        postFrame(true);
        emit stopped(snapshot(MachineSnapshot::State::Paused, {}));
        return;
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
    postFrame(true);
    emit stopped(snapshot(state, reason));
}

void MachineWorker::postFrame(bool force)
{
    if (!force && m_frameClock.isValid() && m_frameClock.elapsed() < FrameIntervalMs)
        return;
    const ti82::Lcd &lcd = m_machine->lcd();
    QByteArray pixels(ti82::Lcd::Width / 8 * ti82::Lcd::Height, Qt::Uninitialized);
    for (int y = 0; y < ti82::Lcd::Height; ++y) {
        for (int column = 0; column < ti82::Lcd::Width / 8; ++column)
            pixels[y * 12 + column] = char(lcd.screenByte(column, y));
    }
    m_frameClock.start();
    if (!m_firstFrame && pixels == m_lastFrame && lcd.displayOn() == m_lastDisplayOn)
        return;
    m_lastFrame = pixels;
    m_lastDisplayOn = lcd.displayOn();
    emit frame(pixels, lcd.displayOn());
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
    s.cycles = m_machine->cycles();
    s.reason = reason;
    return s;
}
