#pragma once

#include "debug/machinesnapshot.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class QTimer;

namespace ti82 {
class CrashSystem;
class Debugger;
class Machine;
} // namespace ti82

// The TI-82 in its own thread: owns the machine and CrASH's stand-in, runs
// them in slices of a few milliseconds from its thread's event loop, so that
// every command posted to it (pause, stop, a key) is seen between two
// slices. At the calculator's speed it sleeps between slices to keep to
// 6 MHz. It reports through queued signals only: a frame of the screen when
// the screen changed (at most 60 a second), a snapshot when a run stops.
class MachineWorker : public QObject {
    Q_OBJECT

public:
    MachineWorker();
    ~MachineWorker() override;

    // How step() moves: one source line in, over calls, or out of the call.
    enum class StepKind { Into, Over, Out };

public slots:
    // Loads a .82p file's bytes and starts the program (paused when asked).
    // Each address in lines maps an instruction to its source line: a step
    // goes on until the line changes.
    void load(const QByteArray &programFile, const QList<quint16> &breakpoints, const QList<quint32> &lineOfAddress,
              bool paused);
    void setBreakpoints(const QList<quint16> &breakpoints);
    void resume();
    void pause();
    void step(int kind);
    // Ends the run for good (until the next load).
    void stop();
    void pressKey(int scanCode);
    void releaseKey(int scanCode);
    // As fast as the host can, or at the calculator's 6 MHz.
    void setFullSpeed(bool full);
    // Starts the program loaded last again.
    void restart();

signals:
    // The loaded program could not be started.
    void loadFailed(const QString &reason);
    // The 96 x 64 screen, 12 bytes a row, bit 7 leftmost, 1 dark; displayOn false: blank glass.
    void frame(const QByteArray &pixels, bool displayOn);
    // The first frame after a load was posted.
    void started();
    void running();
    // The machine as it is while it runs, a few times a second.
    void progress(const MachineSnapshot &snapshot);
    void stopped(const MachineSnapshot &snapshot);

private:
    void slice();
    void settle(ti82::StopReason reason);
    void schedule();
    void finish(MachineSnapshot::State state, const QString &reason = {});
    void postFrame(bool force);
    MachineSnapshot snapshot(MachineSnapshot::State state, const QString &reason) const;
    void releaseDueKeys();
    bool startProgram(QString &error);

    std::unique_ptr<ti82::Machine> m_machine;
    std::unique_ptr<ti82::CrashSystem> m_system;
    std::unique_ptr<ti82::Debugger> m_debugger;
    QTimer *m_timer;
    QByteArray m_programFile;
    bool m_fullSpeed = false;
    bool m_loaded = false;
    bool m_firstFrame = false;
    // The clock of calculator speed: cycles at m_clockBase when m_clock started.
    QElapsedTimer m_clock;
    quint64 m_clockBase = 0;
    // A key let go before the program could have seen it stays down a
    // moment: the scan runs at each timer tick, and a click is shorter.
    struct Release {
        int scanCode;
        quint64 dueCycle;
    };
    QList<Release> m_releases;
    QHash<int, quint64> m_pressedAt;
    QElapsedTimer m_frameClock;
    QElapsedTimer m_progressClock;
    QByteArray m_lastFrame;
    bool m_lastDisplayOn = true;
};
