#pragma once

#include "debug/machinesnapshot.h"
#include "ti82/cycleprofile.h"
#include "ti82/debugger.h"
#include "ti82/linkaudio.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QTimer;
class SoundOutput;

namespace ti82 {
class CrashSystem;
class CycleProfile;
class Debugger;
class Machine;
} // namespace ti82

// The TI-82 in its own thread: owns the machine, CrASH's stand-in and the
// sound's output, runs them in slices of a few milliseconds from its
// thread's event loop, so that every command posted to it (pause, stop, a
// key) is seen between two slices. At the calculator's speed it sleeps
// between slices to keep to 6 MHz and plays the link port's sound, made
// here, never in the GUI's thread. It reports through queued signals only:
// a frame of the screen when the screen changed (at most 60 a second), a
// snapshot when a run stops.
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
    // goes on until the line changes. runTo 0-FFFFh: the program runs to
    // that address (or a breakpoint before it) and stops there.
    void load(const QByteArray &programFile, const std::vector<ti82::Breakpoint> &breakpoints,
              const QList<quint32> &lineOfAddress, bool paused, int runTo = -1);
    // The user's breakpoints with their conditions and hit counts.
    void setBreakpoints(const std::vector<ti82::Breakpoint> &breakpoints);
    // Reads, writes and port accesses that stop the program after the instruction that made them.
    void setDataBreakpoints(const std::vector<ti82::DataBreakpoint> &breakpoints);
    void resume();
    void pause();
    void step(int kind);
    // Runs on until the program reaches address (or a breakpoint first).
    void runTo(quint16 address);
    // While the program stands still: the next instruction is the one at address.
    void setNextStatement(quint16 address);
    // Undoes the last instruction from the history (registers and memory as
    // before it); walks back to the last breakpoint that held.
    void stepBack();
    void reverseContinue();
    // Ends the run for good (until the next load).
    void stop();
    void pressKey(int scanCode);
    void releaseKey(int scanCode);
    // As fast as the host can, or at the calculator's 6 MHz.
    void setFullSpeed(bool full);
    // Whether a write over the program's code that has run stops the run.
    void setStopOnCodeWrite(bool stop);
    // While the program stands still: its registers, or bytes of its memory
    // from address on, as the user edited them; the next command goes on
    // from there. Ignored while a command runs or with no program.
    void setRegisters(const ti82::Registers &registers);
    void writeMemory(quint16 address, const QByteArray &bytes);
    // Starts the program loaded last again; restartTo runs it to address.
    void restartTo(quint16 address);
    void restart();
    // Silences the sound (it plays only at the calculator's speed anyway).
    void setMuted(bool muted);
    // Writes the machine as it stands to a saved state file; answers with stateSaved.
    void saveState(const QString &path);
    // Puts the machine into the saved state, paused there; answers with
    // stateLoaded. A file that holds no state changes nothing.
    void loadState(const QString &path);

signals:
    // The loaded program could not be started.
    void loadFailed(const QString &reason);
    // The 96 x 64 screen as the eye sees it, a byte a pixel row by row, 0
    // light to 255 dark; displayOn false: blank glass; contrast 0-63 as the
    // LCD controller was last told.
    void frame(const QByteArray &levels, bool displayOn, int contrast);
    // The first frame after a load was posted.
    void started();
    void running();
    // The machine as it is while it runs, a few times a second.
    void progress(const MachineSnapshot &snapshot);
    void stopped(const MachineSnapshot &snapshot);
    // The machine after an edit of its registers or memory, still where it stopped.
    void edited(const MachineSnapshot &snapshot);
    // Empty when done; else why not.
    void stateSaved(const QString &error);
    void stateLoaded(const QString &error);
    // The cycle profile of the run so far, at each stop: per address, how
    // often an instruction started there and its T-states (65536 entries
    // each); and each routine called, with its calls and inclusive T-states;
    // and the T-states of taking interrupts, which go to no address.
    void profiled(const QList<quint64> &executions, const QList<quint64> &tstates,
                  const std::vector<ti82::CycleProfile::Call> &calls, quint64 interruptTstates);

private:
    void slice();
    void settle(ti82::StopReason reason);
    void schedule();
    void finish(MachineSnapshot::State state, const QString &reason = {});
    void postFrame(bool force);
    MachineSnapshot snapshot(MachineSnapshot::State state, const QString &reason) const;
    std::vector<DisassembledInstruction> disassembly(quint16 pc) const;
    // What the access that hit a data breakpoint was.
    QString dataHitText() const;
    void releaseDueKeys();
    bool startProgram(QString &error);
    // Starts the program loaded last again; false, with loadFailed sent, when it cannot.
    bool reloadProgram();
    // Paused with a program that can go on: state may be edited.
    bool standsStill() const;
    // Sound plays while the program runs at the calculator's speed, unmuted.
    void updateSound();
    void playSound();
    void sendProfile();

    std::unique_ptr<ti82::Machine> m_machine;
    std::unique_ptr<ti82::CrashSystem> m_system;
    std::unique_ptr<ti82::CycleProfile> m_profile; // counts from each start of the program
    std::unique_ptr<ti82::Debugger> m_debugger;
    QTimer *m_timer;
    QByteArray m_programFile;
    bool m_fullSpeed = false;
    bool m_loaded = false;
    bool m_firstFrame = false;
    // The clock of calculator speed: cycles at m_clockBase when m_clock started.
    QElapsedTimer m_clock;
    quint64 m_clockBase = 0;
    // A key let go before the program could have seen it stays down until
    // the program has read it once (and at least as long as ti82run holds a
    // key): a click is shorter than many programs' scan interval.
    struct Release {
        int scanCode;
        quint64 dueCycle;    // the least hold
        quint64 giveUpCycle; // a program that never reads the key does not hold it for ever
    };
    QList<Release> m_releases;
    QHash<int, quint64> m_pressedAt;
    QElapsedTimer m_frameClock;
    QElapsedTimer m_progressClock;
    QByteArray m_lastFrame;
    bool m_lastDisplayOn = true;
    int m_lastContrast = -1;
    ti82::LinkAudio m_audio;
    std::unique_ptr<SoundOutput> m_sound;
    std::vector<int16_t> m_samples;
    bool m_muted = false;
    // A reverse continue walks back slice after slice.
    bool m_reversing = false;
    bool m_soundOn = false;
    // Whether the program has made a sound since it started: until then
    // the audio device is not opened.
    bool m_heard = false;
};
