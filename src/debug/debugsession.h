#pragma once

#include "debug/machinesnapshot.h"
#include "debug/sourcemap.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>

class DocumentHost;
class LineProfile;
struct IncludeSearch;
class MachineWorker;
class QAction;
class QLabel;
class QStatusBar;
class ScreenCapture;
class Ti82Window;
class frmNotePad;

// Compile > Run and the debugger: builds the document as F2 does, starts
// the program in the TI-82 window, and carries the debugger's commands to
// the machine; shows where it stopped (the current line in the source,
// opening an include when it stopped there), the registers, memory, call
// stack and the cycles. The machine runs in a worker thread this object
// starts and ends; nothing here waits for it. A child of the main window;
// owns the thread and the worker, and the TI-82 window as the main window's
// child. Breakpoints are the markers in the text boxes: they move with
// their lines and go with their document.
class DebugSession : public QObject {
    Q_OBJECT

public:
    DebugSession(DocumentHost &host, QWidget *mainWindow, QStatusBar *statusBar);
    ~DebugSession() override;

    // F5: builds the document and runs it; while stopped at a breakpoint of
    // a program built from the text as it is, continues instead. While a
    // program runs or is stopped, F5 acts on that program (the session's),
    // whichever document it was pressed in; in one of its includes, always.
    void run(frmNotePad &document);
    // F5 in the TI-82 window: the session's program, continued or run again.
    void runProgram();
    // F9: a breakpoint on the caret's line, or off.
    void toggleBreakpoint(frmNotePad &document);
    void toggleBreakpointAt(frmNotePad &document, qint64 line);
    // F11, F10, Shift+F11: one source line, over calls, out of the call.
    void stepInto();
    void stepOver();
    void stepOut();
    // Shift+F5: ends the run.
    void stop();
    void pause();
    // The TI-82 window's File menu: the machine to a saved state file, and back.
    void saveState();
    void loadState();

    enum class State { Idle, Building, Running, Paused, Ended, Stopped };
    State state() const { return m_state; }
    Ti82Window *window() const { return m_window; }
    QLabel *cycleCounter() const { return m_cycles; }
    ScreenCapture *screenCapture() const { return m_capture; }
    const SourceMap &sourceMap() const { return *m_map; }
    const MachineSnapshot &lastStop() const { return m_snapshot; }

signals:
    // The state changed (and the window's title with it).
    void stateChanged();
    // The first frame of a run reached the window.
    void firstFrame();

private:
    bool sourceChanged(frmNotePad &document) const;
    void startProgram(const QByteArray &programFile, const QString &sourcePath, const IncludeSearch &includes);
    void programAssembled(const std::shared_ptr<SourceMap> &map, const QByteArray &programFile);
    void sendBreakpoints();
    QList<quint16> breakpointAddresses() const;
    void showStop(const MachineSnapshot &snapshot);
    // The Hottest lines list and the heat in the margins of the program's open documents.
    void showProfile(const LineProfile &profile);
    void showMachine(const MachineSnapshot &snapshot, bool atStop);
    void clearPanes();
    void markLine(const std::optional<SourceLocation> &location);
    void setState(State state, const QString &title);
    void showCycles();
    void followDocuments();
    void debugKey(int key);
    void showWindow();

    DocumentHost &m_host;
    QThread m_thread;
    MachineWorker *m_worker; // lives in m_thread, deleted when it ends
    Ti82Window *m_window;
    ScreenCapture *m_capture;
    QAction *m_saveState;
    QAction *m_loadState;
    QLabel *m_cycles;
    std::shared_ptr<SourceMap> m_map;
    MachineSnapshot m_snapshot;
    State m_state = State::Idle;
    // What the running program was built from: the document, its text then.
    QPointer<frmNotePad> m_builtDocument;
    QByteArray m_builtText;
    QString m_builtPath;
    QByteArray m_programFile;
    QDateTime m_builtAt;
    QPointer<frmNotePad> m_markedDocument;
    quint64 m_cyclesAtStop = 0;
    bool m_placed = false;
};
