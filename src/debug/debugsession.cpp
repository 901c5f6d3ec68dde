#include "debug/debugsession.h"

#include "asm/assembler.h"
#include "build/buildcommands.h"
#include "build/buildpaths.h"
#include "codemodel/codemodel.h"
#include "debug/hextext.h"
#include "debug/lcdview.h"
#include "debug/lineprofile.h"
#include "debug/machineworker.h"
#include "debug/memoryview.h"
#include "debug/profilepane.h"
#include "debug/registerspane.h"
#include "debug/screencapture.h"
#include "debug/ti82keyrouter.h"
#include "debug/ti82window.h"
#include "debug/watchpane.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"
#include "platform/dialogs.h"
#include "ti82/crashprogram.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>

namespace {

QDateTime modified(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

DebugSession::DebugSession(DocumentHost &host, QWidget *mainWindow, QStatusBar *statusBar)
    : QObject(mainWindow)
    , m_host(host)
    , m_worker(new MachineWorker)
    , m_window(new Ti82Window(mainWindow))
    , m_capture(new ScreenCapture(*m_window->screen(), host.state().dialogs(), host.state().clipboard(), this))
    , m_saveState(new QAction(tr("&Save State..."), this))
    , m_loadState(new QAction(tr("&Load State..."), this))
    , m_cycles(new QLabel(statusBar))
    , m_map(std::make_shared<SourceMap>())
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("TI-82"));
    m_thread.start();

    statusBar->addPermanentWidget(m_cycles);
    m_cycles->hide();
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);

    connect(m_worker, &MachineWorker::frame, m_window->screen(), &LcdView::setFrame);
    connect(m_worker, &MachineWorker::started, this, &DebugSession::firstFrame);
    // While a build runs, what the worker says is of the run it replaces:
    // the build's state stands until the new program starts.
    connect(m_worker, &MachineWorker::running, this, [this] {
        if (m_state == State::Building)
            return;
        // The marked line would claim the program stands still there.
        markLine(std::nullopt);
        setState(State::Running, QStringLiteral("TI-82 - running"));
    });
    connect(m_worker, &MachineWorker::progress, this, [this](const MachineSnapshot &snapshot) {
        if (m_state == State::Running)
            showMachine(snapshot, false);
    });
    connect(m_worker, &MachineWorker::stopped, this, [this](const MachineSnapshot &snapshot) {
        if (m_state != State::Building)
            showStop(snapshot);
    });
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
    connect(m_window, &Ti82Window::resetClicked, this, [this] {
        clearPanes();
        QMetaObject::invokeMethod(m_worker, &MachineWorker::restart, Qt::QueuedConnection);
    });
    connect(m_window, &Ti82Window::closed, this, &DebugSession::stop);
    connect(m_window->keyRouter(), &Ti82KeyRouter::debugKeyPressed, this,
            [this](Ti82KeyRouter::DebugKey key) { debugKey(int(key)); });
    m_window->memory()->setLabelLookup([this](const QString &name) { return m_map->label(name); });
    connect(m_saveState, &QAction::triggered, this, &DebugSession::saveState);
    connect(m_loadState, &QAction::triggered, this, &DebugSession::loadState);
    const auto failed = [this](const QString &error) {
        if (error.isEmpty())
            return;
        MessageRequest request;
        request.text = error;
        request.title = QStringLiteral("TI-82");
        request.icon = MessageIcon::Critical;
        m_host.state().dialogs().showMessage(request);
    };
    connect(m_worker, &MachineWorker::started, this, [this] { showProfile(LineProfile()); });
    connect(m_worker, &MachineWorker::profiled, this,
            [this](const QList<quint64> &executions, const QList<quint64> &tstates) {
                showProfile(LineProfile(executions, tstates, *m_map));
            });
    connect(m_window->callStack(), &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const std::optional<SourceLocation> location = m_map->location(quint16(item->data(Qt::UserRole).toUInt()));
        if (location)
            showLineOfFile(m_host, location->path, location->line);
    });
    connect(m_window->profile(), &ProfilePane::lineActivated, this,
            [this](const SourceLocation &location) { showLineOfFile(m_host, location.path, location.line); });
    connect(m_worker, &MachineWorker::stateSaved, this, failed);
    connect(m_worker, &MachineWorker::stateLoaded, this, failed);
    m_window->fileMenu()->addActions({m_saveState, m_loadState});
    m_window->fileMenu()->addSeparator();
    m_window->fileMenu()->addActions(
        {m_capture->copyAction(), m_capture->savePictureAction(), m_capture->recordAction()});
    setState(m_state, m_window->windowTitle());
}

namespace {

FileDialogRequest stateFileDialog(FileDialogMode mode)
{
    FileDialogRequest request;
    request.mode = mode;
    request.filter = QObject::tr("TI-82 Saved States (*.82state)|*.82state|All Files (*.*)|*.*|");
    request.defaultExtension = QStringLiteral("82state");
    return request;
}

} // namespace

void DebugSession::saveState()
{
    const FileDialogAnswer path = m_host.state().dialogs().showFileDialog(stateFileDialog(FileDialogMode::Save));
    if (path)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, file = *path] { worker->saveState(file); }, Qt::QueuedConnection);
}

void DebugSession::loadState()
{
    const FileDialogAnswer path = m_host.state().dialogs().showFileDialog(stateFileDialog(FileDialogMode::Open));
    if (path)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, file = *path] { worker->loadState(file); }, Qt::QueuedConnection);
}

DebugSession::~DebugSession()
{
    m_thread.quit();
    m_thread.wait();
}

bool DebugSession::sourceChanged(frmNotePad &document) const
{
    if (m_builtDocument != &document || document.caption() != m_builtPath || document.Text1->bytes() != m_builtText)
        return true;
    // An include edited in its own window, saved or not, or changed on disk.
    for (const QString &file : m_map->files()) {
        if (QFileInfo(file).lastModified() > m_builtAt)
            return true;
    }
    EditorState &state = m_host.state();
    for (frmNotePad *window : state.documents().openWindows()) {
        if (window != &document && state.documents().state(window->slot()).changed
            && m_map->files().contains(QFileInfo(window->caption()).canonicalFilePath()))
            return true;
    }
    return false;
}

void DebugSession::runProgram()
{
    if (m_builtDocument)
        run(*m_builtDocument);
}

void DebugSession::debugKey(int key)
{
    switch (Ti82KeyRouter::DebugKey(key)) {
    case Ti82KeyRouter::DebugKey::Run: runProgram(); break;
    case Ti82KeyRouter::DebugKey::Stop: stop(); break;
    case Ti82KeyRouter::DebugKey::StepInto: stepInto(); break;
    case Ti82KeyRouter::DebugKey::StepOver: stepOver(); break;
    case Ti82KeyRouter::DebugKey::StepOut: stepOut(); break;
    }
}

void DebugSession::run(frmNotePad &pressedIn)
{
    if (m_state == State::Building)
        return;
    // An include of the program is no program of its own: F5 in it runs
    // the program, as F5 anywhere does while the program runs or stands.
    const bool include = !pressedIn.isUntitled() && &pressedIn != m_builtDocument
                         && m_map->files().contains(QFileInfo(pressedIn.caption()).canonicalFilePath());
    const bool live = m_builtDocument && (m_state == State::Paused || m_state == State::Running || include);
    frmNotePad &document = live ? *m_builtDocument : pressedIn;
    const bool changed = sourceChanged(document);
    if (!changed && m_state == State::Paused) {
        QMetaObject::invokeMethod(m_worker, &MachineWorker::resume, Qt::QueuedConnection);
        return;
    }
    if (!changed && m_state == State::Running) {
        showWindow();
        return;
    }
    if (!changed && (m_state == State::Ended || m_state == State::Stopped) && !m_programFile.isEmpty()) {
        clearPanes();
        showWindow();
        QMetaObject::invokeMethod(m_worker, &MachineWorker::restart, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(m_worker, &MachineWorker::stop, Qt::QueuedConnection);
    markLine(std::nullopt);

    const QString before = document.isUntitled() ? QString() : document.caption();
    const QDateTime builtBefore = before.isEmpty()
                                      ? QDateTime()
                                      : modified(BuildPaths::inFolder(m_host.shippedIncludeFolder(), before).target);
    // The build F2 runs, prompts and all; only a program file it writes is run.
    setState(State::Building, m_window->windowTitle());
    // Seconds: some file systems keep no finer times.
    const qint64 buildStarted = QDateTime::currentSecsSinceEpoch();
    QPointer<frmNotePad> guard(&document);
    const QByteArray text = document.Text1->bytes();
    compileSave(document);
    if (!guard || guard->isUntitled()) {
        setState(State::Idle, QStringLiteral("TI-82"));
        return;
    }
    const BuildPaths paths = BuildPaths::inFolder(m_host.shippedIncludeFolder(), guard->caption());
    const QDateTime builtAfter = modified(paths.target);
    // Only a program file this build wrote is run: never one left by an
    // earlier build when this one failed or was cancelled.
    if (!builtAfter.isValid() || builtAfter.toSecsSinceEpoch() < buildStarted
        || (builtBefore.isValid() && builtAfter == builtBefore && before == guard->caption())) {
        setState(State::Idle, QStringLiteral("TI-82"));
        return;
    }
    QFile file(paths.target);
    if (!file.open(QIODevice::ReadOnly)) {
        setState(State::Stopped, QStringLiteral("TI-82 - stopped: ") + file.errorString());
        return;
    }
    const QByteArray program = file.read(1 << 20);
    m_builtDocument = guard;
    m_builtPath = guard->caption();
    m_builtText = text;
    m_programFile = program;
    m_builtAt = QDateTime::currentDateTime();

    // Includes as the build found them: beside the source, then what the
    // build folder ships.
    startProgram(program, paths.source,
                 IncludeSearch::forSource(paths.source, m_host.shippedIncludeFolder(), m_host.shippedIncludeNames()));
}

void DebugSession::startProgram(const QByteArray &programFile, const QString &sourcePath, const IncludeSearch &includes)
{
    // The source is assembled again for its line records, in the machine's
    // thread: a long source takes a moment the window must not wait for.
    QPointer<DebugSession> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [self, programFile, sourcePath, includes] {
            z80asm::Assembler assembler(includes.folderPaths());
            assembler.setShippedIncludes(includes.shippedPaths());
            const z80asm::AssemblyResult result = assembler.assembleFile(
                sourcePath.toStdString(), QFileInfo(sourcePath).fileName().toStdString());
            auto map = std::make_shared<SourceMap>(result);
            if (self)
                QMetaObject::invokeMethod(self, [self, map, programFile] {
                    if (self)
                        self->programAssembled(map, programFile);
                });
        },
        Qt::QueuedConnection);
}

void DebugSession::programAssembled(const std::shared_ptr<SourceMap> &map, const QByteArray &programFile)
{
    // Source lines are shown only for the program the source makes now: a
    // changed include would send every mark to the wrong line.
    ti82::CrashProgram program;
    std::string error;
    const std::vector<uint8_t> bytes(programFile.begin(), programFile.end());
    const bool parsed = ti82::CrashProgram::fromFile(bytes, program, error);
    const QByteArray image(reinterpret_cast<const char *>(program.image.data()), qsizetype(program.image.size()));
    if (parsed && map->origin() == ti82::CrashProgram::StartAddress && map->image() == image) {
        m_map = map;
    } else {
        m_map = std::make_shared<SourceMap>();
        m_host.showStatus(tr("The program file does not match its source: no source lines while it runs."));
    }
    followDocuments();
    clearPanes();
    // The program starts now: a stop of the run it replaced can no longer come.
    setState(State::Running, QStringLiteral("TI-82 - running"));
    showWindow();
    const QList<quint16> breakpoints = breakpointAddresses();
    const QList<quint32> keys = m_map->lineKeys();
    MachineWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, programFile, breakpoints, keys] { worker->load(programFile, breakpoints, keys, false); },
        Qt::QueuedConnection);
}

void DebugSession::showWindow()
{
    // The first time at the main window's top right, where it leaves the
    // document windows (cascaded from the top left) in sight; after that
    // wherever the user put it.
    if (!m_placed) {
        m_placed = true;
        m_window->adjustSize();
        const QWidget *main = m_window->parentWidget();
        const QRect area = main->geometry();
        m_window->move(qMax(area.left(), area.right() - m_window->frameGeometry().width()), area.top() + 40);
    }
    m_window->show();
    m_window->raise();
}

void DebugSession::followDocuments()
{
    for (frmNotePad *window : m_host.state().documents().openWindows()) {
        if (window->isZ80Source())
            window->Text1->setDebugMarginVisible(true);
    }
}

QList<quint16> DebugSession::breakpointAddresses() const
{
    QList<quint16> addresses;
    for (frmNotePad *window : m_host.state().documents().openWindows()) {
        if (window->isUntitled())
            continue;
        for (qint64 line : window->Text1->breakpointLines()) {
            if (const std::optional<quint16> address = m_map->address(window->caption(), int(line + 1));
                address && !addresses.contains(*address))
                addresses << *address;
        }
    }
    return addresses;
}

void DebugSession::sendBreakpoints()
{
    const QList<quint16> addresses = breakpointAddresses();
    MachineWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, addresses] { worker->setBreakpoints(addresses); }, Qt::QueuedConnection);
}

void DebugSession::toggleBreakpoint(frmNotePad &document)
{
    toggleBreakpointAt(document, document.Text1->caretLine());
}

void DebugSession::toggleBreakpointAt(frmNotePad &document, qint64 line)
{
    document.Text1->setBreakpoint(line, !document.Text1->hasBreakpoint(line));
    sendBreakpoints();
}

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

void DebugSession::clearPanes()
{
    m_cyclesAtStop = 0;
    m_snapshot = MachineSnapshot{};
    m_window->registers()->clear();
    m_window->memory()->setMemory({}, {});
    m_window->callStack()->clear();
    m_cycles->hide();
}

void DebugSession::showMachine(const MachineSnapshot &snapshot, bool atStop)
{
    const ti82::Registers &r = snapshot.registers;
    m_window->registers()->setRegisters(r);
    m_window->memory()->setMemory(
        snapshot.memory,
        [r](const QString &name) -> std::optional<quint16> {
            const struct {
                const char *name;
                quint16 value;
            } registers[] = {{"AF", r.af}, {"BC", r.bc}, {"DE", r.de}, {"HL", r.hl},
                             {"IX", r.ix}, {"IY", r.iy}, {"SP", r.sp}, {"PC", r.pc}};
            for (const auto &entry : registers) {
                if (name == QLatin1String(entry.name))
                    return entry.value;
            }
            return std::nullopt;
        },
        atStop);
    QListWidget *stack = m_window->callStack();
    stack->clear();
    // Each entry keeps its address, so a double-click can show its line.
    const auto addEntry = [stack](const QString &text, quint16 address) {
        auto *item = new QListWidgetItem(text, stack);
        item->setData(Qt::UserRole, address);
    };
    addEntry(m_map->nameOf(r.pc), r.pc);
    for (auto frame = snapshot.callStack.rbegin(); frame != snapshot.callStack.rend(); ++frame)
        addEntry(frame->interrupt ? tr("%1 (interrupt)").arg(m_map->nameOf(frame->from)) : m_map->nameOf(frame->from),
                 frame->from);
    if (!atStop) {
        m_cycles->setText(tr("Cycles: %1 (running)").arg(snapshot.cycles));
        m_cycles->show();
    }
}

void DebugSession::showStop(const MachineSnapshot &snapshot)
{
    m_snapshot = snapshot;
    showMachine(snapshot, true);
    m_window->watches()->setProgram(m_builtPath);
    m_window->watches()->update(snapshot, *m_map);
    showCycles();
    const ti82::Registers &r = snapshot.registers;

    switch (snapshot.state) {
    case MachineSnapshot::State::Paused: {
        const std::optional<SourceLocation> location = m_map->location(r.pc);
        const QString where = location ? tr("%1 line %2").arg(QFileInfo(location->path).fileName()).arg(location->line)
                                       : hexAddress(r.pc);
        // Lines are the build's until the next F5: an edit since moves the
        // text, not the program, and the mark must not pass for today's line.
        const bool stale = m_builtDocument && sourceChanged(*m_builtDocument);
        setState(State::Paused, QStringLiteral("TI-82 - stopped at ") + where
                                    + (stale ? tr(" (the source changed since this build)") : QString()));
        markLine(location);
        break;
    }
    case MachineSnapshot::State::Ended:
        setState(State::Ended, QStringLiteral("TI-82 - ended"));
        markLine(std::nullopt);
        m_host.showStatus(tr("The program returned to CrASH after %1 T-states.").arg(snapshot.cycles));
        break;
    case MachineSnapshot::State::Stopped:
    case MachineSnapshot::State::Running: {
        // The fault's line, in the file that holds it (an include's own name).
        const std::optional<SourceLocation> fault = snapshot.faultAddress >= 0
                                                        ? m_map->location(quint16(snapshot.faultAddress))
                                                        : std::nullopt;
        const QString where = fault ? tr(", at %1 line %2").arg(QFileInfo(fault->path).fileName()).arg(fault->line)
                                    : QString();
        setState(State::Stopped, QStringLiteral("TI-82 - stopped: ") + snapshot.reason + where);
        markLine(std::nullopt);
        break;
    }
    }
}

void DebugSession::showCycles()
{
    const quint64 since = m_snapshot.cycles - std::min(m_cyclesAtStop, m_snapshot.cycles);
    m_cycles->setText(tr("Cycles: %1 (+%2 since the last stop)").arg(m_snapshot.cycles).arg(since));
    m_cycles->show();
    m_cyclesAtStop = m_snapshot.cycles;
}

void DebugSession::markLine(const std::optional<SourceLocation> &location)
{
    if (m_markedDocument)
        m_markedDocument->Text1->setCurrentLine(-1);
    m_markedDocument = nullptr;
    if (!location)
        return;
    frmNotePad *window = windowOfFile(m_host, location->path);
    if (!window) {
        // Opened with nothing selected: the next key typed must not replace the line.
        window = showFile(m_host, location->path);
        if (!window)
            return;
        window->Text1->setDebugMarginVisible(true);
    } else if (m_host.activeDocument() != window) {
        m_host.activateDocument(window);
    }
    window->Text1->setCurrentLine(location->line - 1);
    window->Text1->ensureLineVisible(location->line - 1);
    m_markedDocument = window;
}

void DebugSession::showProfile(const LineProfile &profile)
{
    m_window->profile()->setProfile(profile);
    const bool empty = profile.lines().isEmpty();
    QHash<frmNotePad *, QString> fileOfWindow;
    if (!empty) {
        for (const QString &file : m_map->files()) {
            if (frmNotePad *window = windowOfFile(m_host, file))
                fileOfWindow.insert(window, file);
        }
    }
    for (frmNotePad *open : m_host.state().documents().openWindows()) {
        const auto file = fileOfWindow.constFind(open);
        open->Text1->setHeat(file == fileOfWindow.constEnd() ? QHash<qint64, int>()
                                                             : profile.heat(*file, *m_map, TextBox::HeatLevels));
    }
}

void DebugSession::setState(State state, const QString &title)
{
    m_state = state;
    m_window->setWindowTitle(title);
    m_window->setRunning(state == State::Running, state == State::Paused);
    const bool hasMachine = state != State::Idle && state != State::Building;
    m_saveState->setEnabled(hasMachine);
    m_loadState->setEnabled(hasMachine);
    emit stateChanged();
}
