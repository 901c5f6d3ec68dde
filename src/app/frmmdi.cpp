/*
 * Builds and runs the main window. The constructor stacks the toolbar over the MDI area, docks the
 * build, references, sprites and tests panes hidden, and wires the recovery keeper, debugger and
 * test session; MDIForm_Load must then be called to show the window and create document slot 1. A
 * document window made by createDocumentWindow becomes visible only through showDocumentWindow,
 * which activates it and calls updateMenus. updateMenus swaps the bar between the active
 * document's menus and this window's File and Options menus, always ending with Help, and points
 * the status bar at that document.
 */
#include "app/frmmdi.h"

#include "app/documentstatusbar.h"
#include "app/imagebutton.h"
#include "app/toolbar.h"
#include "build/buildpane.h"
#include "debug/debugsession.h"
#include "debug/testsession.h"
#include "debug/testspane.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "edit/editcommands.h"
#include "edit/referencespane.h"
#include "files/filecommands.h"
#include "files/filedrops.h"
#include "files/samplefiles.h"
#include "platform/programtitle.h"
#include "recent/recentfiles.h"
#include "recovery/recoverykeeper.h"
#include "sprites/spritespane.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

frmMDI::frmMDI(EditorState &state)
    : m_state(state)
    , m_dialog(state.dialogs())
    , m_buildFolder(state.programFolder(), state.userFolder())
{
    setWindowTitle(programTitle());
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillon82.png")));
    m_fileDrops = new FileDrops(*this, this);
    m_fileDrops->watch(this);
    state.dialogs().setParentWindow(this);

    // The filter is a run of "description|pattern" pairs joined by '|'.
    m_dialog.defaultExt = QStringLiteral("TXT");
    m_dialog.filter = tr("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new Toolbar(central);
    m_mdiArea = new QMdiArea(central);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_mdiArea);
    setCentralWidget(central);
    m_buildPane = new BuildPane(*this, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_buildPane);
    // Each pane starts hidden; its toggle action, such as buildPaneItem or spritesPaneItem, shows
    // it.
    m_buildPane->hide();
    m_referencesPane = new ReferencesPane(*this, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_referencesPane);
    m_referencesPane->hide();
    m_spritesPane = new SpritesPane(*this, this);
    addDockWidget(Qt::RightDockWidgetArea, m_spritesPane);
    m_spritesPane->hide();
    m_statusBar = new DocumentStatusBar(this);
    setStatusBar(m_statusBar);
    // Must exist before any document window, since createDocumentWindow hands each new window to
    // it.
    m_recovery = std::make_unique<RecoveryKeeper>(*this, RecoveryKeeper::standardFolder());
    // Given the status bar created just above, so the two must stay in this order.
    m_debugger = new DebugSession(*this, this, m_statusBar);
    m_commands.setDebugger(m_debugger);
    m_testsPane = new TestsPane(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_testsPane);
    m_testsPane->hide();
    m_tests = new TestSession(this);
    m_commands.setTestSession(m_tests);
    // The tests pane only follows the session's signals: begin, one entry per finished test, then
    // finish.
    connect(m_tests, &TestSession::started, m_testsPane, &TestsPane::begin);
    connect(m_tests, &TestSession::testFinished, m_testsPane, &TestsPane::add);
    connect(m_tests, &TestSession::finished, m_testsPane, &TestsPane::finish);
    // Activating a location in the tests pane opens that file at that line.
    connect(m_testsPane, &TestsPane::locationActivated, this,
            [this](const QString &path, int line) { showLineOfFile(*this, path, line); });

    buildMenus();
    connectToolbar();
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &frmMDI::updateMenus);
    // The sprites pane shows the activated document, or nothing when the frame is null or holds
    // some other widget.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, m_spritesPane, [pane = m_spritesPane](QMdiSubWindow *frame) {
        pane->showDocument(frame ? qobject_cast<frmNotePad *>(frame->widget()) : nullptr);
    });
    connect(&state.recent(), &RecentFiles::refreshed, this, &frmMDI::showRecentFiles);
    connect(&state.editButtons(), &EditButtons::visibilityChanged, m_toolbar, &Toolbar::setEditButtonsVisible);
    // The signal only reports changes, so the strip takes the current visibility once here.
    m_toolbar->setEditButtonsVisible(state.editButtons().visible());
    // Ctrl+F4 closes the active document, as in every MDI program; the frame's
    // own system menu shows the key but does not listen for it.
    auto *closeDocument = new QShortcut(frmNotePad::CloseDocumentKey, this);
    // Closing the frame rather than the document goes through the frame's normal close path.
    connect(closeDocument, &QShortcut::activated, this, [this] {
        if (frmNotePad *document = activeDocument())
            document->subWindow()->close();
    });

    // Restored: 5520 x 3495 twips, centred on the screen.
    const QSize restored(368, 233);
    // Without a primary screen a 1024 x 768 area is assumed.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    // At 15 twips per pixel, 5520 / 15 = 368 and 3495 / 15 = 233; in a 1920 x 1040 available area
    // the window lands at (776, 403).
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, restored, screen));
}

frmMDI::~frmMDI() = default;

void frmMDI::buildMenus()
{
    mnuFile = new QMenu(tr("&File"), this);
    connect(mnuFile->addAction(tr("&New")), &QAction::triggered, this, &frmMDI::mnuFileNew_Click);
    connect(mnuFile->addAction(tr("&Open")), &QAction::triggered, this, &frmMDI::mnuFileOpen_Click);
    connect(mnuFile->addAction(tr("E&xit")), &QAction::triggered, this, &frmMDI::mnuFileExit_Click);
    // mnuSeparator is always visible: Qt would otherwise hide it while it is
    // the last shown item, that is while the recent list is empty.
    mnuFile->setSeparatorsCollapsible(false);
    mnuFile->addSeparator();
    // Six hidden items, indices 0 to 5, filled by showRecentFiles; each lambda captures its own
    // index.
    for (int index = 0; index <= 5; ++index) {
        QAction *item = mnuFile->addAction(QStringLiteral("RecentFile%1").arg(index));
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, index] { mnuRecentFile_Click(index); });
        mnuRecentFile << item;
    }

    mnuOptions = new QMenu(tr("&Options"), this);
    // The check mark is brought up to date just before the menu opens, since document windows can
    // also hide the strip.
    connect(mnuOptions, &QMenu::aboutToShow, this, &frmMDI::mnuOptions_Click);
    mnuOptionsToolbar = mnuOptions->addAction(tr("&Toolbar"));
    mnuOptionsToolbar->setCheckable(true);
    mnuOptionsToolbar->setChecked(true);
    connect(mnuOptionsToolbar, &QAction::triggered, this, &frmMDI::mnuOptionsToolbar_Click);

    // Last in the bar whichever window's menus it shows.
    mnuHelp = new QMenu(tr("&Help"), this);
    connect(mnuHelp->addAction(tr("&Sample Program")), &QAction::triggered, this, &frmMDI::mnuHelpSample_Click);
}

void frmMDI::connectToolbar()
{
    connect(m_toolbar->imgFileNewButton, &ImageButton::clicked, this, [this] { newDocument(*this); });
    connect(m_toolbar->imgFileOpenButton, &ImageButton::clicked, this, [this] { openWithDialog(*this); });
    connect(m_toolbar->imgCutButton, &ImageButton::clicked, this, [this] { cutText(*this); });
    connect(m_toolbar->imgCopyButton, &ImageButton::clicked, this, [this] { copyText(*this); });
    connect(m_toolbar->imgPasteButton, &ImageButton::clicked, this, [this] { pasteText(*this); });
}

void frmMDI::MDIForm_Load()
{
    // The working directory moves to the program folder here, which is why file names on the
    // command line are resolved earlier.
    showMaximized();
    QDir::setCurrent(m_state.programFolder());
    m_state.documents().createFirstSlot();
    frmNotePad *first = createDocumentWindow(1);
    // The blank first document is marked unchanged once its window exists.
    m_state.documents().state(1).changed = false;
    showDocumentWindow(first);
    m_state.recent().refreshRecentMenus();
    m_state.search().searchDirection = 1;
    // Cascade goes through QMdiArea itself, over all of its windows.
    arrange(Arrangement::Cascade);
}

frmNotePad *frmMDI::activeDocument() const
{
    // A window counts only while its slot's state is not marked closed, so a window in the middle
    // of closing is skipped.
    const auto isOpen = [this](QMdiSubWindow *frame) -> frmNotePad * {
        auto *window = frame ? qobject_cast<frmNotePad *>(frame->widget()) : nullptr;
        if (window && !m_state.documents().state(window->slot()).closed)
            return window;
        return nullptr;
    };
    if (frmNotePad *current = isOpen(m_mdiArea->currentSubWindow()))
        return current;
    // The current child is closing (or the frame lost focus): take the most
    // recently active window that is still open.
    const QList<QMdiSubWindow *> history = m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    // Walked from the end so that the most recently activated window is tried first.
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        if (frmNotePad *window = isOpen(*it))
            return window;
    }
    return nullptr;
}

void frmMDI::activateDocument(frmNotePad *window)
{
    // A minimised frame is restored before activation; focus goes to the text even when there is
    // no frame.
    if (QMdiSubWindow *frame = window->subWindow()) {
        if (frame->isMinimized())
            frame->showNormal();
        m_mdiArea->setActiveSubWindow(frame);
    }
    window->Text1->setFocus();
}

frmNotePad *frmMDI::createDocumentWindow(int slot)
{
    // The window is not shown here; showDocumentWindow does that.
    auto *window = new frmNotePad(*this, m_commands, slot);
    // Drops land on the text's viewport, or on the box around it.
    m_fileDrops->watch(window->Text1);
    // Both the text box and its viewport are watched, because a drop can reach either.
    m_fileDrops->watch(window->Text1->viewport());
    m_state.documents().setWindow(slot, window);
    connect(window, &frmNotePad::toolbarItemChosen, this, &frmMDI::toggleToolbar);
    connect(window, &frmNotePad::exitRequested, this, &frmMDI::close);
    connect(window, &frmNotePad::unloaded, this, &frmMDI::updateMenus);
    m_recovery->watch(window);
    QMdiSubWindow *frame = m_mdiArea->addSubWindow(window);
    // Closing the frame deletes it and the document window inside it; the document table keeps
    // only a plain pointer to the window.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(window->windowIcon());
    frame->resize(frame->sizeHint());
    return window;
}

void frmMDI::showDocumentWindow(frmNotePad *window)
{
    // A window with a file comes here just after its file was read (the
    // recovery, which shows text that is not the file's, sets its own).
    m_recovery->textIsFile(window);
    // Recovery and debugger hear of the window before it is shown; updateMenus runs last so that
    // it sees the new window as active.
    m_debugger->documentShown(*window);
    window->subWindow()->show();
    activateDocument(window);
    updateMenus();
}

void frmMDI::updateMenus()
{
    frmNotePad *active = activeDocument();
    m_statusBar->follow(active);
    // Returns early when the bar already shows the right set: the same document as before, or this
    // window's own menus again; the status bar is re-pointed in every case.
    if (active ? active == m_menuOwner : m_ownMenusShown)
        return;
    // clear() keeps the menus: they belong to their windows, not to the bar.
    menuBar()->clear();
    // m_menuOwner is a QPointer, so a deleted owner reads as null and cannot match a live
    // document.
    if (active) {
        for (QMenu *menu : active->menus())
            menuBar()->addMenu(menu);
    } else {
        menuBar()->addMenu(mnuFile);
        menuBar()->addMenu(mnuOptions);
    }
    menuBar()->addMenu(mnuHelp);
    m_menuOwner = active;
    m_ownMenusShown = !active;
}

void frmMDI::arrange(Arrangement arrangement)
{
    QList<QMdiSubWindow *> frames;
    // Only visible frames, in creation order, are arranged.
    for (QMdiSubWindow *frame : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (frame->isVisible())
            frames << frame;
    }
    switch (arrangement) {
    case Arrangement::Cascade: m_mdiArea->cascadeSubWindows(); break;
    case Arrangement::TileHorizontal: {
        // One above the other, each as wide as the frame.
        QList<QMdiSubWindow *> tiled;
        for (QMdiSubWindow *frame : frames) {
            if (!frame->isMinimized())
                tiled << frame;
        }
        const QRect area = m_mdiArea->viewport()->rect();
        // With no frames to tile the loop does not run, so nothing is divided by zero.
        const int count = int(tiled.size());
        for (int i = 0; i < count; ++i) {
            // Integer bounds: a 601-pixel area with 3 frames gives rows 0-200, 200-400 and
            // 400-601, the last taking the remainder.
            const int top = area.height() * i / count;
            const int bottom = area.height() * (i + 1) / count;
            tiled[i]->showNormal();
            tiled[i]->setGeometry(0, top, area.width(), bottom - top);
        }
        break;
    }
    // Minimised frames go along the bottom edge from the left; once the next would cross the right
    // edge, x starts again at 0 on the same row.
    case Arrangement::ArrangeIcons: {
        const QRect area = m_mdiArea->viewport()->rect();
        int x = 0;
        for (QMdiSubWindow *frame : frames) {
            if (!frame->isMinimized())
                continue;
            const QSize size = frame->size();
            // x > 0 keeps a frame wider than the area at x = 0 instead of restarting forever.
            if (x > 0 && x + size.width() > area.width())
                x = 0;
            frame->move(x, area.height() - size.height());
            x += size.width();
        }
        break;
    }
    }
}

void frmMDI::closeEvent(QCloseEvent *event)
{
    // Every changed document asks first; the first Cancel keeps everything open.
    const QList<frmNotePad *> windows = m_state.documents().openWindows();
    for (frmNotePad *window : windows) {
        // No window is closed until every one has agreed.
        if (!window->Form_QueryUnload()) {
            event->ignore();
            return;
        }
    }
    for (frmNotePad *window : windows)
        window->closeAnswered();
    event->accept();
}

void frmMDI::mnuFileNew_Click()
{
    newDocument(*this);
}

void frmMDI::mnuFileOpen_Click()
{
    openWithDialog(*this);
}

void frmMDI::mnuFileExit_Click()
{
    // Only visible while no document is open: nothing to ask.
    close();
}

void frmMDI::mnuRecentFile_Click(int index)
{
    // The file name comes from the item's data, not from its label.
    openRecentFile(*this, mnuRecentFile.at(index)->data().toString());
}

void frmMDI::showRecentFiles(const QStringList &entries)
{
    // Entries fill the items from index 0.
    RecentFiles::showEntries(mnuRecentFile, 0, entries);
}

QAction *frmMDI::buildPaneItem() const
{
    return m_buildPane->toggleViewAction();
}

QAction *frmMDI::spritesPaneItem() const
{
    return m_spritesPane->toggleViewAction();
}

bool frmMDI::toolbarShown() const
{
    return !m_toolbar->isHidden();
}

void frmMDI::showStatus(const QString &text)
{
    // Shown for 5000 ms on the left of the status bar; the next message replaces it.
    m_statusBar->showMessage(text, 5000);
}

void frmMDI::mnuHelpSample_Click()
{
    openSampleProgram(*this);
}

void frmMDI::mnuOptions_Click()
{
    mnuOptionsToolbar->setChecked(toolbarShown());
}

void frmMDI::mnuOptionsToolbar_Click()
{
    // The item has inverted its own check mark already.
    toggleToolbar(mnuOptionsToolbar->isChecked());
}

void frmMDI::toggleToolbar(bool checked)
{
    // Reached from document windows too, so the item is set here as well as the strip.
    mnuOptionsToolbar->setChecked(checked);
    m_toolbar->setVisible(checked);
}
