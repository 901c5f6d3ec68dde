/*
 * Runs a TI-82 program under the debugger: the machine lives in a worker object on its own thread,
 * and every command to it goes as a queued call, so commands arrive in the order they were sent.
 * F5 builds the document, assembles it again in the worker's thread for a source map, then loads
 * the program file with breakpoints worked out from the breakpoint book against that map. The
 * worker's signals come back to update the stop view and the window, and m_state decides which of
 * them still count. The breakpoints tab, register and memory edits, and debug keys all feed into
 * the same state and queue.
 */
#include "debug/debugsession.h"

#include "debug/breakpointbook.h"
#include "debug/breakpointspane.h"
#include "debug/disassemblypane.h"
#include "debug/hextext.h"
#include "debug/lcdview.h"
#include "debug/lineprofile.h"
#include "debug/machineworker.h"
#include "debug/memoryview.h"
#include "debug/profilepane.h"
#include "debug/registerspane.h"
#include "debug/screencapture.h"
#include "debug/stopview.h"
#include "debug/ti82keyrouter.h"
#include "debug/ti82window.h"
#include "debug/watchpane.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"
#include "platform/dialogs.h"
#include "ti82debug/breakcondition.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>

// The worker is created without a parent, which is what lets it move to another thread; it is
// deleted in that thread once the thread finishes.
DebugSession::DebugSession(DocumentHost &host, QWidget *mainWindow, QStatusBar *statusBar)
    : QObject(mainWindow)
    , m_host(host)
    , m_worker(new MachineWorker)
    , m_window(new Ti82Window(mainWindow))
    , m_capture(new ScreenCapture(*m_window->screen(), host.state().dialogs(), host.state().clipboard(), this))
    , m_saveState(new QAction(tr("&Save State..."), this))
    , m_loadState(new QAction(tr("&Load State..."), this))
    , m_view(new StopView(host, *m_window, statusBar, this))
    , m_breakpoints(new BreakpointBook(this))
    , m_build(host)
{
    // Moved before the thread starts, so every queued call and lambda aimed at the worker runs in
    // that thread and none runs in the GUI thread.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("TI-82"));
    m_thread.start();

    // Showing the window at each run leaves keyboard focus in the document the user pressed F5 in.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);

    // The worker and the view live in different threads, so each frame is delivered queued and
    // painted in the GUI thread.
    connect(m_worker, &MachineWorker::frame, m_window->screen(), &LcdView::setFrame);
    connect(m_worker, &MachineWorker::started, this, &DebugSession::firstFrame);
    // While a build runs, what the worker says is of the run it replaces:
    // the build's state stands until the new program starts.
    connect(m_worker, &MachineWorker::running, this, [this] {
        if (m_state == State::Building)
            return;
        // The marked line would claim the program stands still there.
        m_view->markLine(std::nullopt);
        // A running signal that arrives after the program has paused or stopped still sets
        // Running; a later stopped signal sets the real state again.
        setState(State::Running, QStringLiteral("TI-82 - running"));
    });
    // Progress snapshots that arrive after a pause or a stop are dropped, so they cannot overwrite
    // the stop view.
    connect(m_worker, &MachineWorker::progress, this, [this](const MachineSnapshot &snapshot) {
        if (m_state == State::Running)
            m_view->showRunning(snapshot, m_build.map());
    });
    // The stop sent at the start of a rebuild produces a stopped signal here; while Building it is
    // ignored, so the old run's stop never replaces the build's state.
    connect(m_worker, &MachineWorker::stopped, this, [this](const MachineSnapshot &snapshot) {
        if (m_state != State::Building)
            showStop(snapshot);
    });
    // Takes the machine to Stopped with the reason in the title, so F5 with an unchanged source
    // takes the restart path in run.
    connect(m_worker, &MachineWorker::loadFailed, this,
            [this](const QString &reason) { setState(State::Stopped, QStringLiteral("TI-82 - stopped: ") + reason); });

    MachineWorker *worker = m_worker;
    connect(m_window, &Ti82Window::keyPressed, worker, &MachineWorker::pressKey);
    connect(m_window, &Ti82Window::keyReleased, worker, &MachineWorker::releaseKey);
    connect(m_window, &Ti82Window::pauseClicked, worker, &MachineWorker::pause);
    connect(m_window, &Ti82Window::continueClicked, worker, &MachineWorker::resume);
    connect(m_window, &Ti82Window::fullSpeedChanged, worker, &MachineWorker::setFullSpeed);
    connect(m_window, &Ti82Window::mutedChanged, worker, &MachineWorker::setMuted);
    connect(m_window, &Ti82Window::stopOnCodeWriteChanged, worker, &MachineWorker::setStopOnCodeWrite);
    // The view is cleared before the restart is queued, so a stop from the old run does not stay
    // on screen beside the new run.
    connect(m_window, &Ti82Window::resetClicked, this, [this] {
        m_view->clear();
        QMetaObject::invokeMethod(m_worker, &MachineWorker::restart, Qt::QueuedConnection);
    });
    // stop does nothing unless the machine is Running or Paused, so closing an idle or ended
    // window leaves the session as it is.
    connect(m_window, &Ti82Window::closed, this, &DebugSession::stop);
    // Keys routed from the TI-82 window and commands from its menus both go through debugKey, so
    // they behave the same way as the main window's keys.
    connect(m_window->keyRouter(), &Ti82KeyRouter::debugKeyPressed, this,
            [this](Ti82KeyRouter::DebugKey key) { debugKey(int(key)); });
    connect(m_window, &Ti82Window::debugCommand, this, [this](Ti82KeyRouter::DebugKey key) { debugKey(int(key)); });
    // The lambdas call m_build.map() at each lookup, so labels always come from the newest build
    // and never from the one current when the pane was set up.
    m_window->memory()->setLabelLookup([this](const QString &name) { return m_build.map().label(name); });
    m_window->breakpoints()->setLabelLookup([this](const QString &name) { return m_build.map().label(name); });
    m_window->watches()->setStore(&host.state().settings());
    // Edits made at a stop go to the machine; it answers with itself as edited.
    connect(m_window->registers(), &RegistersPane::registersEdited, this, [this](const ti82::Registers &registers) {
        MachineWorker *w = m_worker;
        QMetaObject::invokeMethod(
            m_worker, [w, registers] { w->setRegisters(registers); }, Qt::QueuedConnection);
    });
    connect(m_window->memory(), &MemoryView::bytesEdited, this, [this](quint16 address, const QByteArray &bytes) {
        MachineWorker *w = m_worker;
        QMetaObject::invokeMethod(
            m_worker, [w, address, bytes] { w->writeMemory(address, bytes); }, Qt::QueuedConnection);
    });
    // An edited snapshot is only shown while Paused: after a resume the running view owns the
    // panes.
    connect(m_worker, &MachineWorker::edited, this, [this](const MachineSnapshot &snapshot) {
        if (m_state == State::Paused)
            m_view->showEdited(snapshot, m_build.sharedMap());
    });
    // The pane sends its whole list of data breakpoints at each change, and the worker replaces
    // its own list with it.
    connect(m_window->breakpoints(), &BreakpointsPane::dataBreakpointsChanged, this,
            &DebugSession::sendDataBreakpoints);
    connect(m_window->disassembly(), &DisassemblyPane::lineActivated, this,
            [this](const SourceLocation &location) { showLineOfFile(m_host, location.path, location.line); });
    // Queued: a change made from the tab must not replace the row it came from under it.
    connect(m_breakpoints, &BreakpointBook::changed, this, &DebugSession::showBreakpoints, Qt::QueuedConnection);
    // Each edit in the tab goes to the book; the book's changed signal then both redraws the tab
    // (queued) and sends the new set to the machine.
    connect(m_window->breakpoints(), &BreakpointsPane::sourceEnabledChanged, this,
            [this](const QString &path, int line, bool enabled) { m_breakpoints->setEnabled(path, line, enabled); });
    connect(m_window->breakpoints(), &BreakpointsPane::sourceConditionEdited, this,
            [this](const QString &path, int line, const QString &condition) {
                m_breakpoints->setCondition(path, line, condition);
            });
    connect(
        m_window->breakpoints(), &BreakpointsPane::sourceHitCountEdited, this,
        [this](const QString &path, int line, quint32 hitCount) { m_breakpoints->setHitCount(path, line, hitCount); });
    connect(m_window->breakpoints(), &BreakpointsPane::sourceRemoved, this, [this](const QString &path, int line) {
        if (frmNotePad *document = windowOfFile(m_host, path))
            m_breakpoints->toggle(*document, line - 1);
        else
            tell(tr("Open %1 to take its breakpoint away.").arg(QFileInfo(path).fileName()));
    });
    connect(m_window->breakpoints(), &BreakpointsPane::lineActivated, this,
            [this](const SourceLocation &location) { showLineOfFile(m_host, location.path, location.line); });
    // Connected directly and after the queued redraw, so the machine gets the new breakpoints
    // during the book's emit, before the tab is filled again.
    connect(m_breakpoints, &BreakpointBook::changed, this, &DebugSession::sendBreakpoints);
    connect(m_saveState, &QAction::triggered, this, &DebugSession::saveState);
    connect(m_loadState, &QAction::triggered, this, &DebugSession::loadState);
    // Shared by saving and loading: the worker reports an empty error on success, and only a
    // non-empty one shows a message.
    const auto failed = [this](const QString &error) {
        if (error.isEmpty())
            return;
        MessageRequest request;
        request.text = error;
        request.title = QStringLiteral("TI-82");
        request.icon = MessageIcon::Critical;
        m_host.state().dialogs().showMessage(request);
    };
    // Each new start empties the profile pane before the first profile of the run arrives.
    connect(m_worker, &MachineWorker::started, this, [this] { m_view->showProfile(LineProfile(), m_build.map()); });
    // Per-line executions and T-states come from the worker's thread and are turned into lines
    // here against the current map, together with call records and the time spent in interrupts.
    connect(m_worker, &MachineWorker::profiled, this,
            [this](const QList<quint64> &executions, const QList<quint64> &tstates,
                   const std::vector<ti82::CycleProfile::Call> &calls, quint64 interruptTstates) {
                LineProfile profile(executions, tstates, m_build.map());
                profile.setCalls(calls, m_build.map());
                profile.setInterruptTstates(interruptTstates);
                m_view->showProfile(profile, m_build.map());
            });
    // Each call stack item holds its address under Qt::UserRole; the build's line for it is then
    // moved to where that line stands in the edited text.
    connect(m_window->callStack(), &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const std::optional<SourceLocation> location = m_build.map().location(
            quint16(item->data(Qt::UserRole).toUInt()));
        if (location)
            showLineOfFile(m_host, location->path, lineNow(*location));
    });
    connect(m_window->profile(), &ProfilePane::lineActivated, this,
            [this](const SourceLocation &location) { showLineOfFile(m_host, location.path, lineNow(location)); });
    connect(m_worker, &MachineWorker::stateSaved, this, failed);
    connect(m_worker, &MachineWorker::stateLoaded, this, failed);
    // Save and load are enabled by setState only while a machine exists.
    m_window->fileMenu()->addActions({m_saveState, m_loadState});
    m_window->fileMenu()->addSeparator();
    m_window->fileMenu()->addActions({m_capture->copyAction(), m_capture->copyRowsAction(),
                                      m_capture->savePictureAction(), m_capture->recordAction()});
    // Applies whatever state the session starts in to the title, the run buttons and the save and
    // load actions.
    setState(m_state, m_window->windowTitle());
}

namespace {

// Builds the request shared by Save State and Load State; the filter is a list of description and
// pattern pairs split by '|'.
FileDialogRequest stateFileDialog(FileDialogMode mode)
{
    FileDialogRequest request;
    request.mode = mode;
    request.filter = QObject::tr("TI-82 Saved States (*.82state)|*.82state|All Files (*.*)|*.*|");
    request.defaultExtension = QStringLiteral("82state");
    return request;
}

} // namespace

// The dialog runs in the GUI thread; only the chosen path goes to the worker, which writes the
// file and answers through stateSaved.
void DebugSession::saveState()
{
    const FileDialogAnswer path = m_host.state().dialogs().showFileDialog(stateFileDialog(FileDialogMode::Save));
    if (path)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, file = *path] { worker->saveState(file); }, Qt::QueuedConnection);
}

// Loading replaces the machine in the worker's thread; the worker answers with stateLoaded, which
// reports only when it carries an error.
void DebugSession::loadState()
{
    const FileDialogAnswer path = m_host.state().dialogs().showFileDialog(stateFileDialog(FileDialogMode::Open));
    if (path)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, file = *path] { worker->loadState(file); }, Qt::QueuedConnection);
}

// quit ends the worker thread's event loop and wait blocks until that thread has ended, so the
// thread is gone before the session's members are destroyed.
DebugSession::~DebugSession()
{
    m_thread.quit();
    m_thread.wait();
}

// Must be called from a thread other than the worker's: the blocking call waits for the worker to
// run the empty lambda. sendPostedEvents then delivers the signals the worker queued back, so the
// session's state reflects every command sent before this call.
void DebugSession::settle()
{
    // Commands reach the machine in the order sent: an empty one sent last returns after them all.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
}

QLabel *DebugSession::cycleCounter() const
{
    return m_view->cycleCounter();
}

const MachineSnapshot &DebugSession::lastStop() const
{
    return m_view->lastStop();
}

// m_build.document() is null once the built document has closed. Its path then finds an open
// window for the file, or opens the file if it still exists on disk; if neither works, nothing
// runs.
void DebugSession::runProgram()
{
    frmNotePad *program = m_build.document();
    // Closed since its build (and perhaps opened again): the program is its file's.
    if (!program && !m_build.path().isEmpty()) {
        program = windowOfFile(m_host, m_build.path());
        if (!program && QFileInfo::exists(m_build.path()))
            program = showFile(m_host, m_build.path());
    }
    if (program)
        run(*program);
}

// Takes an int so both key routes can pass their enum; each case runs only the one command it
// names.
void DebugSession::debugKey(int key)
{
    switch (Ti82KeyRouter::DebugKey(key)) {
    case Ti82KeyRouter::DebugKey::Run: runProgram(); break;
    case Ti82KeyRouter::DebugKey::Stop: stop(); break;
    case Ti82KeyRouter::DebugKey::StepInto: stepInto(); break;
    case Ti82KeyRouter::DebugKey::StepOver: stepOver(); break;
    case Ti82KeyRouter::DebugKey::StepOut: stepOut(); break;
    case Ti82KeyRouter::DebugKey::StepBack: stepBack(); break;
    case Ti82KeyRouter::DebugKey::ReverseContinue: reverseContinue(); break;
    case Ti82KeyRouter::DebugKey::RunToCursor:
    case Ti82KeyRouter::DebugKey::SetNextStatement:
        // The caret is the active document's, the one the user left for this window.
        if (frmNotePad *document = m_host.activeDocument()) {
            if (Ti82KeyRouter::DebugKey(key) == Ti82KeyRouter::DebugKey::RunToCursor)
                runToCursor(*document);
            else
                setNextStatement(*document);
        }
        break;
    }
}

// Chooses between resuming, showing the window, restarting the last build and building again,
// depending on which document F5 was pressed in, whether its source changed since the build, and
// m_state. Re-entry while Building is ignored.
void DebugSession::run(frmNotePad &pressedIn)
{
    if (m_state == State::Building)
        return;
    // An include of the program is no program of its own: F5 in it runs
    // the program, as F5 anywhere does while the program runs or stands.
    frmNotePad *program = m_build.document();
    // A titled document that is not the program but whose file the last build's map read is taken
    // to be an include.
    const bool include = !pressedIn.isUntitled() && &pressedIn != program
                         && m_build.map().readFile(pressedIn.caption());
    // Example: F5 in an include while Idle gives live true, so the program is built and run rather
    // than the include.
    const bool live = program && (m_state == State::Paused || m_state == State::Running || include);
    frmNotePad &document = live ? *program : pressedIn;
    const bool changed = m_build.sourceChanged(document);
    // Unchanged and Paused: F5 means continue.
    if (!changed && m_state == State::Paused) {
        QMetaObject::invokeMethod(m_worker, &MachineWorker::resume, Qt::QueuedConnection);
        return;
    }
    if (!changed && m_state == State::Running) {
        showWindow();
        return;
    }
    // Unchanged after an end or a stop, with a program file from the last build: the machine
    // restarts without building again. Breakpoints are still worked out here so that lines without
    // code are noted in the status bar and title.
    if (!changed && (m_state == State::Ended || m_state == State::Stopped) && !m_build.programFile().isEmpty()) {
        QStringList noCode;
        machineBreakpoints(&noCode);
        noteBreakpointsWithoutCode(noCode);
        m_view->clear();
        showWindow();
        QMetaObject::invokeMethod(m_worker, &MachineWorker::restart, Qt::QueuedConnection);
        return;
    }
    // The old run is stopped before the build, as the build can show prompts and take time; its
    // stopped signal is ignored because the state is Building.
    QMetaObject::invokeMethod(m_worker, &MachineWorker::stop, Qt::QueuedConnection);
    m_view->markLine(std::nullopt);

    // The build F2 runs, prompts and all; only a program file it writes is run.
    setState(State::Building, m_window->windowTitle());
    QString error;
    // Any outcome except Built ends here and drops a pending run-to-cursor target, so a later F5
    // does not run to an old caret.
    switch (m_build.build(document, error)) {
    case ProgramBuild::Outcome::NothingBuilt:
        m_runTo.reset();
        setState(State::Idle, QStringLiteral("TI-82"));
        return;
    case ProgramBuild::Outcome::Unreadable:
        m_runTo.reset();
        setState(State::Stopped, QStringLiteral("TI-82 - stopped: ") + error);
        return;
    case ProgramBuild::Outcome::Built: break;
    }
    // The source is assembled again for its line records, in the machine's thread.
    m_build.assemble(m_worker, this, [this](const std::shared_ptr<SourceMap> &map, const ProgramBuild::Texts &texts) {
        programAssembled(map, texts);
    });
}

// Reached once per successful build. It goes on even when the map does not match the program file,
// so the program still runs but without source lines.
void DebugSession::programAssembled(const std::shared_ptr<SourceMap> &map, const ProgramBuild::Texts &texts)
{
    QStringList noCode;
    if (!m_build.setMap(map, texts))
        m_host.showStatus(tr("The program file does not match its source: no source lines while it runs."));
    // Documents opened since the last build also get the debug margin and the edit hook.
    followDocuments();
    int runTo = -1;
    // The exchange clears the target, so a run-to-cursor applies to this one build only.
    if (const std::optional<SourceLocation> line = std::exchange(m_runTo, std::nullopt)) {
        QString why;
        // An untitled document has its path from the build's Save As.
        const std::optional<quint16> address = codeAddress(line->path.isEmpty() ? m_build.path() : line->path,
                                                           line->line, why);
        // With no code at the target line the program is not loaded: the session goes back to Idle
        // and says why.
        if (!address) {
            setState(State::Idle, QStringLiteral("TI-82"));
            tell(why);
            return;
        }
        // Passed to load as the address to run to; -1 means run normally.
        runTo = *address;
    }
    m_view->clear();
    // Worked out only now, so each breakpoint is mapped through the new build's lines.
    const std::vector<ti82::Breakpoint> breakpoints = machineBreakpoints(&noCode);
    noteBreakpointsWithoutCode(noCode);
    // The program starts now: a stop of the run it replaced can no longer come.
    setState(State::Running, QStringLiteral("TI-82 - running"));
    showWindow();
    const QList<quint32> keys = m_build.map().lineKeys();
    const QByteArray programFile = m_build.programFile();
    MachineWorker *worker = m_worker;
    // The program file, breakpoints and line keys are copied into the lambda, so the worker holds
    // its own values and shares nothing with the GUI thread.
    QMetaObject::invokeMethod(
        m_worker,
        [worker, programFile, breakpoints, keys, runTo] { worker->load(programFile, breakpoints, keys, false, runTo); },
        Qt::QueuedConnection);
}

void DebugSession::showWindow()
{
    // The first time at the main window's top right, where it leaves the
    // document windows (cascaded from the top left) in sight; after that
    // wherever the user put it.
    if (!m_placed) {
        m_placed = true;
        placeWindow();
    }
    m_window->show();
    m_window->raise();
}

// Example: available area x 0 to 1919, main window's right edge at 1199, size hint 900 wide:
// roomRight is 1919 - 1199 - 8 = 712, width is max(least, min(900, max(712, 952))) = 900. As 712 <
// 900 the window goes to x = 1919 + 1 - 900 - 8 = 1012, at the area's top.
void DebugSession::placeWindow()
{
    // The first time: wholly on the main window's screen, beside the
    // document windows (cascaded from the top left): right of the main
    // window where the screen has room, else at the screen's right edge,
    // at most half its width (the panes scroll) and with the keypad folded
    // away where the screen is too low for it.
    const QWidget *main = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    const QScreen *screen = main ? main->screen() : m_window->QWidget::screen();
    const QRect area = screen->availableGeometry();
    // The window manager's frame is not known before the first show: a title bar's worth.
    const QSize frame(8, 32);
    m_window->adjustSize();
    // Folding the keypad shrinks the size hint; adjustSize again so the sizes below use the
    // smaller window.
    if (m_window->sizeHint().height() + frame.height() > area.height()) {
        m_window->setKeypadShown(false);
        m_window->adjustSize();
    }
    // The window is never made smaller than its own minimum, even where that spills past the
    // screen.
    const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
    // With no main window there is no room to its right, so the width comes from half the screen.
    const int roomRight = main ? area.right() - main->frameGeometry().right() - frame.width() : 0;
    const int width = qMax(least.width(),
                           qMin(m_window->sizeHint().width(), qMax(roomRight, area.width() / 2 - frame.width())));
    const int height = qMax(least.height(), qMin(m_window->sizeHint().height(), area.height() - frame.height()));
    m_window->resize(width, height);
    // Right beside the main window's frame when it fits there; otherwise against the screen's
    // right edge, keeping room for the frame.
    const int left = roomRight >= width ? main->frameGeometry().right() + 1 : area.right() + 1 - width - frame.width();
    m_window->move(qMax(area.left(), left), area.top());
}

// Qt::UniqueConnection lets this run after every build without connecting a document's edits
// twice.
void DebugSession::followDocuments()
{
    for (frmNotePad *window : m_host.state().documents().openWindows()) {
        if (window->isZ80Source())
            window->Text1->setDebugMarginVisible(true);
        connect(window->Text1, &TextBox::changed, this, &DebugSession::sourceEdited, Qt::UniqueConnection);
    }
}

// Turns the book's enabled source breakpoints into machine breakpoints at code addresses, and
// records for each one whether it has code. Files the build did not read are skipped. When noCode
// is given, the enabled lines with no code are added to it.
std::vector<ti82::Breakpoint> DebugSession::machineBreakpoints(QStringList *noCode)
{
    // Lines are the build's until the next build: a breakpoint's line now
    // is taken back to the line it was when the program was built, and a
    // line added since has no code.
    std::vector<ti82::Breakpoint> breakpoints;
    QHash<QPair<QString, int>, QString> errors;
    const SourceMap &map = m_build.map();
    const ti82debug::LabelLookup labels = map.labelLookup();
    for (const QString &file : m_breakpoints->files()) {
        if (!map.files().contains(file))
            continue;
        const LineMap lines = m_build.linesSinceBuild(file);
        for (const SourceBreakpoint &breakpoint : m_breakpoints->breakpoints(file)) {
            const std::optional<int> built = lines.before(breakpoint.line);
            const std::optional<quint16> address = built ? map.codeAddress(file, *built) : std::nullopt;
            // Recorded for disabled breakpoints too, so the tab and margin can show which lines
            // hold code.
            m_breakpoints->setHasCode(file, breakpoint.line, address.has_value());
            if (!breakpoint.enabled)
                continue;
            if (!address) {
                if (noCode)
                    *noCode << tr("%1 line %2").arg(QFileInfo(file).fileName()).arg(breakpoint.line);
                continue;
            }
            const quint16 at = *address;
            // Two source lines at one address make one machine breakpoint; the first in the book's
            // order gives its hit count and condition.
            if (std::none_of(breakpoints.begin(), breakpoints.end(),
                             [at](const ti82::Breakpoint &b) { return b.address == at; })) {
                ti82::Breakpoint machine;
                machine.address = at;
                machine.hitCount = breakpoint.hitCount;
                // A condition that does not compile leaves machine.condition unset, and its error
                // is kept under its file and line for the tab.
                if (!breakpoint.condition.isEmpty()) {
                    std::string error;
                    const std::optional<ti82debug::BreakCondition> condition = ti82debug::BreakCondition::compile(
                        breakpoint.condition.toStdString(), labels, error);
                    if (condition)
                        machine.condition = condition->function();
                    else
                        errors.insert({file, breakpoint.line}, QString::fromStdString(error));
                }
                breakpoints.push_back(std::move(machine));
            }
        }
    }
    // The tab is only redrawn when the set of errors has changed, so calls that change nothing do
    // not refill the table.
    if (errors != m_conditionErrors) {
        m_conditionErrors = errors;
        // Queued, as the book's changes are: the row being edited stays.
        QMetaObject::invokeMethod(this, &DebugSession::showBreakpoints, Qt::QueuedConnection);
    }
    return breakpoints;
}

void DebugSession::noteBreakpointsWithoutCode(const QStringList &noCode)
{
    // Said where the user looks while the run lasts: the status bar, and
    // the TI-82 window's title until the next F5.
    m_runNote = noCode.isEmpty()     ? QString()
                : noCode.size() == 1 ? tr("the breakpoint on %1 has no code").arg(noCode.first())
                                     : tr("the breakpoints on %1 have no code").arg(noCode.join(QStringLiteral(", ")));
    if (!m_runNote.isEmpty())
        m_host.showStatus(
            m_runNote.left(1).toUpper() + m_runNote.mid(1)
            + (noCode.size() == 1 ? tr(": it cannot stop the program.") : tr(": they cannot stop the program.")));
}

// Maps a line of the build to its line in the edited text. A line taken away since the build has
// no line now and keeps its built number.
int DebugSession::lineNow(const SourceLocation &built) const
{
    return m_build.linesSinceBuild(built.path).after(built.line).value_or(built.line);
}

// Called when a document window appears: its edits update the paused title. Only for a document
// the book already holds breakpoints for does it follow the text and get its code marks from the
// last build.
void DebugSession::documentShown(frmNotePad &document)
{
    connect(document.Text1, &TextBox::changed, this, &DebugSession::sourceEdited, Qt::UniqueConnection);
    if (!m_breakpoints->knows(document))
        return;
    m_breakpoints->follow(document);
    // Which of them hold code, as far as the last build knows.
    machineBreakpoints(nullptr);
}

// Every change to the book sends the whole set again, so the worker's list is replaced, never
// merged.
void DebugSession::sendBreakpoints()
{
    const std::vector<ti82::Breakpoint> breakpoints = machineBreakpoints(nullptr);
    MachineWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, breakpoints] { worker->setBreakpoints(breakpoints); }, Qt::QueuedConnection);
}

// caretLine is zero-based, the same base the book's toggle takes.
void DebugSession::toggleBreakpoint(frmNotePad &document)
{
    toggleBreakpointAt(document, document.Text1->caretLine());
}

void DebugSession::toggleBreakpointAt(frmNotePad &document, qint64 line)
{
    m_breakpoints->toggle(document, line);
}

// The default connection for a functor aimed at an object in another thread is queued, so each
// step runs in the worker's thread; outside Paused the key is ignored.
void DebugSession::stepInto()
{
    if (m_state == State::Paused)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->step(int(MachineWorker::StepKind::Into)); });
}

void DebugSession::stepOver()
{
    if (m_state == State::Paused)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->step(int(MachineWorker::StepKind::Over)); });
}

void DebugSession::stepOut()
{
    if (m_state == State::Paused)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->step(int(MachineWorker::StepKind::Out)); });
}

// True for the built document itself, or for any titled document whose file the build's map read.
bool DebugSession::partOfProgram(frmNotePad &document) const
{
    return &document == m_build.document() || (!document.isUntitled() && m_build.map().readFile(document.caption()));
}

// why is written only on failure: one message when the build has no lines at all, another for a
// line without an instruction.
std::optional<quint16> DebugSession::codeAddress(const QString &path, int line, QString &why) const
{
    const SourceMap &map = m_build.map();
    if (const std::optional<quint16> address = map.codeAddress(path, line))
        return address;
    why = map.isEmpty() ? tr("The program has no source lines to run to.")
                        : tr("Line %1 of %2 has no code: put the caret on a line with an instruction.")
                              .arg(line)
                              .arg(QFileInfo(path).fileName());
    return std::nullopt;
}

void DebugSession::tell(const QString &text)
{
    MessageRequest request;
    request.text = text;
    request.title = QStringLiteral("TI-82");
    request.icon = MessageIcon::Information;
    m_host.state().dialogs().showMessage(request);
}

// line is 1-based. When the program is not current, or the session is Idle, the target is stored
// and a build is started; programAssembled picks it up. Otherwise the address is looked up in the
// current map.
void DebugSession::runToCursor(frmNotePad &document)
{
    if (m_state == State::Building)
        return;
    const int line = int(document.Text1->caretLine() + 1);
    frmNotePad *program = m_build.document();
    const bool live = m_state == State::Paused || m_state == State::Running;
    if (live && !partOfProgram(document)) {
        tell(tr("%1 is no part of the program that runs.").arg(QFileInfo(document.caption()).fileName()));
        return;
    }
    const bool current = program && !m_build.sourceChanged(*program) && partOfProgram(document);
    if (!current || m_state == State::Idle) {
        // Built (again) first; the line is looked up in the new build's map.
        m_runTo = SourceLocation{document.isUntitled() ? QString() : document.caption(), line};
        run(document);
        return;
    }
    QString why;
    const std::optional<quint16> address = codeAddress(document.caption(), line, why);
    if (!address) {
        tell(why);
        return;
    }
    const quint16 target = *address;
    MachineWorker *worker = m_worker;
    // Both calls are queued to the same worker from this thread, so the pause reaches the machine
    // before runTo.
    if (m_state == State::Running)
        QMetaObject::invokeMethod(m_worker, &MachineWorker::pause, Qt::QueuedConnection);
    // After an end or a stop the machine restarts and runs to the target, without a rebuild.
    if (m_state == State::Ended || m_state == State::Stopped) {
        m_view->clear();
        showWindow();
        QMetaObject::invokeMethod(
            m_worker, [worker, target] { worker->restartTo(target); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [worker, target] { worker->runTo(target); }, Qt::QueuedConnection);
}

// Only while Paused, and only in a file of the running program: the program counter moves to the
// caret line's address without running anything in between.
void DebugSession::setNextStatement(frmNotePad &document)
{
    if (m_state != State::Paused)
        return;
    if (!partOfProgram(document)) {
        tell(tr("%1 is no part of the program that runs.").arg(QFileInfo(document.caption()).fileName()));
        return;
    }
    QString why;
    const std::optional<quint16> address = codeAddress(document.caption(), int(document.Text1->caretLine() + 1), why);
    if (!address) {
        tell(why);
        return;
    }
    MachineWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, target = *address] { worker->setNextStatement(target); }, Qt::QueuedConnection);
}

// Also after a stop; Running and Ended are ignored.
void DebugSession::stepBack()
{
    // After a fault most of all: back to what led to it.
    if (m_state == State::Paused || m_state == State::Stopped)
        QMetaObject::invokeMethod(m_worker, &MachineWorker::stepBack, Qt::QueuedConnection);
}

void DebugSession::reverseContinue()
{
    if (m_state == State::Paused || m_state == State::Stopped)
        QMetaObject::invokeMethod(m_worker, &MachineWorker::reverseContinue, Qt::QueuedConnection);
}

// One row per breakpoint in the book's order. Each row carries the compile error found by the last
// machineBreakpoints, or an empty text.
void DebugSession::showBreakpoints()
{
    QList<BreakpointsPane::SourceRow> rows;
    for (const QString &file : m_breakpoints->files()) {
        for (const SourceBreakpoint &breakpoint : m_breakpoints->breakpoints(file))
            rows.append({file, breakpoint.line, breakpoint.enabled, breakpoint.condition, breakpoint.hitCount,
                         m_conditionErrors.value({file, breakpoint.line})});
    }
    m_window->breakpoints()->setSourceBreakpoints(rows);
}

// The pane's list is copied into the lambda, so the worker gets its own copy.
void DebugSession::sendDataBreakpoints(const std::vector<ti82::DataBreakpoint> &breakpoints)
{
    MachineWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, breakpoints] { worker->setDataBreakpoints(breakpoints); }, Qt::QueuedConnection);
}

// Idle, Building, Ended and Stopped have nothing to stop.
void DebugSession::stop()
{
    if (m_state == State::Running || m_state == State::Paused)
        QMetaObject::invokeMethod(m_worker, &MachineWorker::stop, Qt::QueuedConnection);
}

void DebugSession::pause()
{
    if (m_state == State::Running)
        QMetaObject::invokeMethod(m_worker, &MachineWorker::pause, Qt::QueuedConnection);
}

// Shows the snapshot, then sets the state and the marked line from the snapshot's own state. A
// snapshot still marked Running is treated as a stop.
void DebugSession::showStop(const MachineSnapshot &snapshot)
{
    const SourceMap &map = m_build.map();
    m_view->showStop(snapshot, m_build.sharedMap(), m_build.path());

    switch (snapshot.state) {
    case MachineSnapshot::State::Paused: {
        std::optional<SourceLocation> mark;
        setState(State::Paused, pausedTitle(snapshot, &mark));
        m_view->markLine(mark);
        break;
    }
    case MachineSnapshot::State::Ended:
        setState(State::Ended, QStringLiteral("TI-82 - ended"));
        m_view->markLine(std::nullopt);
        m_host.showStatus(tr("The program returned to CrASH after %1 T-states.").arg(snapshot.cycles));
        break;
    case MachineSnapshot::State::Stopped:
    case MachineSnapshot::State::Running: {
        // The fault's line, in the file that holds it (an include's own name).
        const std::optional<SourceLocation> fault = snapshot.faultAddress >= 0
                                                        ? map.location(quint16(snapshot.faultAddress))
                                                        : std::nullopt;
        const QString where = fault ? tr(", at %1 line %2").arg(QFileInfo(fault->path).fileName()).arg(fault->line)
                                    : QString();
        setState(State::Stopped, QStringLiteral("TI-82 - stopped: ") + snapshot.reason + where);
        m_view->markLine(std::nullopt);
        break;
    }
    }
}

QString DebugSession::pausedTitle(const MachineSnapshot &snapshot, std::optional<SourceLocation> *mark) const
{
    const SourceMap &map = m_build.map();
    const quint16 pc = snapshot.registers.pc;
    // Lines are the build's until the next F5: an edit since moved the
    // text, not the program, so the mark goes to the line that holds the
    // build's line now, and the title says the source changed.
    const bool stale = m_build.document() && m_build.sourceChanged(*m_build.document());
    // Lines are only moved while the source differs from the build; a line taken away since gives
    // no mark.
    const auto lineNow = [this, stale](const std::optional<SourceLocation> &built) -> std::optional<SourceLocation> {
        if (!built || !stale)
            return built;
        const std::optional<int> line = m_build.linesSinceBuild(built->path).after(built->line);
        if (!line)
            return std::nullopt;
        return SourceLocation{built->path, *line};
    };
    // Names the line where it stands now, or the built line with a note when that line no longer
    // exists.
    const auto named = [](const std::optional<SourceLocation> &built, const std::optional<SourceLocation> &now) {
        const SourceLocation &shown = now ? *now : *built;
        QString text = tr("%1 line %2").arg(QFileInfo(shown.path).fileName()).arg(shown.line);
        if (!now)
            text += tr(" of the build (a line since taken away)");
        return text;
    };
    // The mark defaults to the program counter's line; a data access or a caller found below can
    // replace it.
    const std::optional<SourceLocation> location = map.location(pc);
    *mark = lineNow(location);
    QString title;
    QString reason = snapshot.reason;
    const std::optional<SourceLocation> access = snapshot.accessAddress >= 0
                                                     ? map.location(quint16(snapshot.accessAddress))
                                                     : std::nullopt;
    if (access) {
        // A data breakpoint holds after the instruction that made the access: that is the line to name.
        title = tr("stopped after %1").arg(named(access, lineNow(access)));
    } else if (location) {
        title = tr("stopped at %1").arg(named(location, *mark));
    } else {
        // In code with no line (a call the sandbox carries out, the ROM):
        // the program's line that called it, innermost first.
        title = tr("stopped at %1").arg(hexAddress(pc));
        for (auto frame = snapshot.callStack.rbegin(); frame != snapshot.callStack.rend(); ++frame) {
            const std::optional<SourceLocation> caller = map.location(frame->from);
            if (caller) {
                *mark = lineNow(caller);
                const QString routine = map.equateAt(pc);
                title = tr("stopped in %1, called from %2")
                            .arg(routine.isEmpty() ? hexAddress(pc)
                                                   : routine + QStringLiteral(" (") + hexAddress(pc) + QLatin1Char(')'),
                                 named(caller, *mark));
                break;
            }
        }
        // In code without a source line, waiting for a key stands in for an empty reason.
        if (snapshot.waitingForKey && reason.isEmpty())
            reason = tr("waiting for a key");
    }
    return QStringLiteral("TI-82 - ") + title + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)
           + (stale ? tr(" (the source changed since this build)") : QString());
}

// Connected to every followed document's edits; outside Paused there is no paused title to update.
void DebugSession::sourceEdited()
{
    // The title's note of a changed source comes and goes with the edits (an Undo back to the build).
    if (m_state == State::Paused) {
        std::optional<SourceLocation> mark;
        setState(State::Paused, pausedTitle(m_view->lastStop(), &mark));
    }
}

void DebugSession::setState(State state, const QString &title)
{
    m_state = state;
    m_window->setWindowTitle(m_runNote.isEmpty() || state == State::Idle || state == State::Building
                                 ? title
                                 : title + QStringLiteral(" (") + m_runNote + QLatin1Char(')'));
    m_window->setRunning(state == State::Running, state == State::Paused);
    // Save and load need a machine, so they are off while Idle and while Building.
    const bool hasMachine = state != State::Idle && state != State::Building;
    m_saveState->setEnabled(hasMachine);
    m_loadState->setEnabled(hasMachine);
    emit stateChanged();
}
