#pragma once

#include "debug/machinesnapshot.h"
#include "debug/programbuild.h"
#include "debug/sourcemap.h"
#include "ti82/debugger.h"
#include "ti82/machine.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

class BreakpointBook;
class DocumentHost;
class MachineWorker;
class QAction;
class QLabel;
class QStatusBar;
class ScreenCapture;
class StopView;
class Ti82Window;
class frmNotePad;

// Compile > Run and the debugger: has the document built (ProgramBuild),
// starts the program in the TI-82 window, carries the debugger's commands
// to the machine and keeps the state of the run; StopView shows where it
// stopped, BreakpointBook keeps the breakpoints. The machine runs in a
// worker thread this object starts and ends; nothing here waits for it. A
// child of the main window; owns the thread and the worker, the build, the
// view and the book, and the TI-82 window as the main window's child.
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
    // Ctrl+F10: runs to the caret's line (built and started first when no
    // program of it stands still or runs). Ctrl+Shift+F10: while stopped,
    // the caret's line is the next to run. A line without code says so.
    void runToCursor(frmNotePad &document);
    void setNextStatement(frmNotePad &document);
    // Ctrl+Shift+F11, Ctrl+Shift+F5: one instruction back through the
    // history, or back to the last breakpoint that held.
    void stepBack();
    void reverseContinue();
    // A document window was shown: the breakpoints of its file come back as markers.
    void documentShown(frmNotePad &document);
    // Shift+F5: ends the run.
    void stop();
    void pause();
    // The TI-82 window's File menu: the machine to a saved state file, and back.
    void saveState();
    void loadState();

    // Returns once the machine's thread has carried out every command sent
    // so far and its answers have been shown: for what drives the session
    // by program (its tests, its benchmarks) and must see each command's end.
    void settle();

    enum class State { Idle, Building, Running, Paused, Ended, Stopped };
    State state() const { return m_state; }
    Ti82Window *window() const { return m_window; }
    QLabel *cycleCounter() const;
    ScreenCapture *screenCapture() const { return m_capture; }
    const SourceMap &sourceMap() const { return m_build.map(); }
    const MachineSnapshot &lastStop() const;
    BreakpointBook &breakpoints() const { return *m_breakpoints; }

signals:
    // The state changed (and the window's title with it).
    void stateChanged();
    // The first frame of a run reached the window.
    void firstFrame();

private:
    void programAssembled(const std::shared_ptr<SourceMap> &map, const ProgramBuild::Texts &texts);
    // The enabled breakpoints in the program built, with their conditions
    // and hit counts; the breakpoints that hold no code show hollow, and
    // their names go to noCode. A condition that does not compile keeps its
    // error for the Breakpoints tab, and its breakpoint stops at every hit.
    std::vector<ti82::Breakpoint> machineBreakpoints(QStringList *noCode);
    void sendBreakpoints();
    // Says which breakpoints hold no code, at the start of a run.
    void noteBreakpointsWithoutCode(const QStringList &noCode);
    // The line that holds a line of the build now (itself when it was taken away).
    int lineNow(const SourceLocation &built) const;
    void showStop(const MachineSnapshot &snapshot);
    // The title of a stop, and the line to mark (none where no line is).
    QString pausedTitle(const MachineSnapshot &snapshot, std::optional<SourceLocation> *mark) const;
    void sourceEdited();
    void setState(State state, const QString &title);
    void followDocuments();
    void debugKey(int key);
    // The address of the code of line (from 1) of the file at path in the
    // program's map; none, with why, when the line has none.
    std::optional<quint16> codeAddress(const QString &path, int line, QString &why) const;
    bool partOfProgram(frmNotePad &document) const;
    void tell(const QString &text);
    void sendDataBreakpoints(const std::vector<ti82::DataBreakpoint> &breakpoints);
    // The Breakpoints tab's list of source breakpoints, from the book.
    void showBreakpoints();
    void showWindow();
    void placeWindow();

    DocumentHost &m_host;
    QThread m_thread;
    MachineWorker *m_worker; // lives in m_thread, deleted when it ends
    Ti82Window *m_window;
    ScreenCapture *m_capture;
    QAction *m_saveState;
    QAction *m_loadState;
    StopView *m_view;
    BreakpointBook *m_breakpoints;
    ProgramBuild m_build;
    State m_state = State::Idle;
    QString m_runNote; // for the titles of the run
    bool m_placed = false;
    // Run to Cursor while the program is built first: the line to run to.
    std::optional<SourceLocation> m_runTo;
    // Why a breakpoint's condition cannot be used, by file and line.
    QHash<QPair<QString, int>, QString> m_conditionErrors;
};
