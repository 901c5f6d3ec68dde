/*
 * Builds one document window. Its text box fills the window, and its menus pass each item to
 * DocumentCommands or the DocumentHost. It also keeps a background assembly of the text. Each edit
 * marks the slot changed in the shared document table, tells the code model the text changed and
 * restarts a single-shot timer, so assembly runs once typing pauses, and only for Z80 sources
 * within the size limit. The slot number held in Tag indexes that table: Form_Unload marks the
 * slot closed and the destructor drops the window's pointer. The constructor builds the menus
 * before followViewOptions and Form_Load, which use them.
 */
#include "documents/frmnotepad.h"

#include "documents/documentcommands.h"
#include "documents/editorstate.h"
#include "documents/languageassist.h"
#include "documents/textbox.h"
#include "platform/designfont.h"
#include "recent/recentfiles.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

// Tag is declared before Text1 and the references, so slot() already works while the text box and
// the rest are built.
frmNotePad::frmNotePad(DocumentHost &host, DocumentCommands &commands, int slot)
    : Tag(QString::number(slot))
    , Text1(new TextBox(this))
    , m_host(host)
    , m_commands(commands)
    , m_state(host.state())
{
    // Closing this widget does not by itself delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // This uses setWindowTitle rather than setCaption: m_assist does not exist yet and setCaption
    // calls it. Until a command sets a path, isUntitled() and isZ80Source() are true.
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillon82.png")));
    setFont(designFont());
    // 5670 x 3990 twips; the MDI area places the window itself.
    resize(378, 266);

    // With no margins and no spacing, the text box fills the whole client area.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Text1);
    Text1->setTextFont(designFont());
    // Focus given to the window passes on to the text box.
    setFocusProxy(Text1);

    // The menus must exist before followViewOptions and Form_Load below, which use
    // mnuOptionsLineNumbers and mnuFont.
    buildMenus();
    // Each edit marks the slot changed and schedules an assembly (Text1_Change).
    connect(Text1, &TextBox::changed, this, &frmNotePad::Text1_Change);
    // The box's own clipboard keys and context menu run the Edit commands.
    connect(Text1, &TextBox::cutRequested, this, &frmNotePad::mnuEditCut_Click);
    connect(Text1, &TextBox::copyRequested, this, &frmNotePad::mnuEditCopy_Click);
    connect(Text1, &TextBox::pasteRequested, this, &frmNotePad::mnuEditPaste_Click);
    connect(Text1, &TextBox::deleteRequested, this, &frmNotePad::mnuEditDelete_Click);
    connect(Text1, &TextBox::selectAllRequested, this, &frmNotePad::mnuEditSelectAll_Click);
    connect(Text1, &TextBox::definitionClicked, this, &frmNotePad::mnuSearchGoToDefinition_Click);
    // The margin click passes the clicked line. The F9 item calls toggleBreakpoint with no line.
    connect(Text1, &TextBox::breakpointMarginClicked, this,
            [this](qint64 line) { m_commands.toggleBreakpointAt(*this, line); });
    // start() restarts a running timer, so only the last key within AssemblyPause leads to an
    // assembly.
    m_assemblyTimer.setSingleShot(true);
    // Short enough that the marks of a long source are in within 300 ms of
    // the last key; an assembly that starts mid-word is merely replaced.
    m_assemblyTimer.setInterval(AssemblyPause);
    // These are checked again when the timer fires, because the caption or the length may have
    // changed since it started.
    connect(&m_assemblyTimer, &QTimer::timeout, this, [this] {
        if (isZ80Source() && assemblesAsTyped())
            assembleNow();
    });
    // Each finished assembly is passed on to listeners as assemblyChanged.
    connect(&m_codeModel, &DocumentCodeModel::updated, this, &frmNotePad::assemblyChanged);
    m_assist = new LanguageAssist(*this);
    // The connection follows later changes; the direct call applies the option's present value.
    connect(&state().view(), &ViewOptions::changed, this, &frmNotePad::followViewOptions);
    followViewOptions();
    Text1->setZ80Highlighting(true); // an untitled document is a Z80 source until saved otherwise
    // A window made after the last refresh waits for the next one, as the
    // recent-file items always have.
    connect(&state().recent(), &RecentFiles::refreshed, this, &frmNotePad::showRecentFiles);
    // Fills the Font menu from the screen font families; the menu must be empty before this.
    Form_Load();
}

frmNotePad::~frmNotePad()
{
    // Passing this lets the table keep a newer window that reused this slot after it closed.
    state().documents().clearWindow(slot(), this);
}

QString frmNotePad::caption() const
{
    return windowTitle();
}

void frmNotePad::setCaption(const QString &caption)
{
    setWindowTitle(caption);
    // A new name can make the file a Z80 source or stop it being one, so highlighting and the
    // assist follow it.
    Text1->setZ80Highlighting(isZ80Source());
    m_assist->showAssembly();
    // Includes are found beside the file: a new name can change what they are.
    m_codeModel.textChanged();
    // The assembly is scheduled, not run, so several caption changes in a row cost one assembly.
    if (assemblesAsTyped())
        m_assemblyTimer.start();
}

const DocumentCodeModel *frmNotePad::codeModel() const
{
    // A non-Z80 file still has its model, which whenAssembled uses, but callers of codeModel() get
    // null.
    return isZ80Source() ? &m_codeModel : nullptr;
}

void frmNotePad::whenAssembled(std::function<void(const CodeModel &)> done)
{
    // Assembles at once rather than waiting for the pause timer, so a waiting command is not held
    // back by AssemblyPause.
    if (m_codeModel.needsText())
        assembleNow();
    m_codeModel.whenAssembled(this, std::move(done));
}

bool frmNotePad::assemblesAsTyped() const
{
    // A TI-82 program's source is a few hundred KB at most; a file of many
    // megabytes would stop the window for a moment at every pause in typing.
    // It is assembled only when a command needs it.
    return Text1->textLength() <= AssembleAsTypedLimit;
}

void frmNotePad::assembleNow()
{
    // Stopping the timer keeps a pending pause from assembling the same text a second time.
    m_assemblyTimer.stop();
    // As a build reads it: beside the source first, then what ships with the batch.
    const QString path = isUntitled() ? QString() : caption();
    IncludeSearch includes = IncludeSearch::forSource(path, host().shippedIncludeFolder(),
                                                      host().shippedIncludeNames());
    // Only an untitled document uses m_includeFolder. It is put in front, so it is searched before
    // the shipped folder.
    if (path.isEmpty() && !m_includeFolder.isEmpty())
        includes.folders.prepend(m_includeFolder);
    // An include open in another window is read as it shows there, saved or not.
    for (frmNotePad *window : state().documents().openWindows()) {
        if (window != this && !window->isUntitled() && state().documents().state(window->slot()).changed)
            includes.openTexts.insert(QFileInfo(window->caption()).absoluteFilePath(), window->Text1->bytes());
    }
    // The one copy of the text the assembler reads, taken here, before the next key.
    m_codeModel.assemble(Text1->bytes(), path, includes);
}

void frmNotePad::followViewOptions()
{
    const bool lineNumbers = state().view().lineNumbers();
    Text1->setLineNumbersVisible(lineNumbers);
    // The check mark is set as well, so every window's item matches the option, whichever window
    // changed it.
    mnuOptionsLineNumbers->setChecked(lineNumbers);
}

bool frmNotePad::isZ80Source() const
{
    // An untitled document counts as a Z80 source whatever its text.
    if (isUntitled())
        return true;
    // The match ignores case and tests only the end of the name: "MAIN.ASM" matches, "a.asm.bak"
    // does not.
    for (const char *extension : {".asm", ".z80", ".inc", ".h"}) {
        if (caption().endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool frmNotePad::isUntitled() const
{
    // "Untitled:3" is untitled; "untitled" and "Untitle" are not, since the first 8 characters
    // must match exactly.
    return caption().left(8) == QLatin1String("Untitled");
}

QMdiSubWindow *frmNotePad::subWindow() const
{
    // Null when the window is not inside an MDI frame, so callers must check.
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

QAction *frmNotePad::addItem(QMenu *menu, const QString &caption, void (frmNotePad::*handler)(),
                             const QKeySequence &shortcut)
{
    QAction *item = menu->addAction(caption);
    // A default shortcut is empty, and such an item gets no key.
    item->setShortcut(shortcut);
    // With this as the receiver, the connection ends when the window is destroyed.
    connect(item, &QAction::triggered, this, handler);
    return item;
}

void frmNotePad::buildMenus()
{
    QMenu *mnuFile = new QMenu(tr("&File"), this);
    addItem(mnuFile, tr("&New"), &frmNotePad::mnuFileNew_Click);
    addItem(mnuFile, tr("&Open..."), &frmNotePad::mnuFileOpen_Click);
    addItem(mnuFile, tr("&Close"), &frmNotePad::mnuFileClose_Click);
    addItem(mnuFile, tr("&Save"), &frmNotePad::mnuFileSave_Click);
    addItem(mnuFile, tr("Save &As..."), &frmNotePad::mnuFileSaveAs_Click);
    mnuFile->addSeparator();
    addItem(mnuFile, tr("E&xit"), &frmNotePad::mnuFileExit_Click);
    // Item 0 is a bare separator: a style may draw a separator's text as a
    // section heading, and "RecentFile0" is no heading.
    mnuRecentFile << mnuFile->addSeparator();
    // Items 1 to 5 start with placeholder text. Each captures its own index, and
    // mnuRecentFile_Click reads that item's data as the path.
    for (int index = 1; index <= 5; ++index) {
        QAction *item = mnuFile->addAction(QStringLiteral("RecentFile%1").arg(index));
        connect(item, &QAction::triggered, this, [this, index] { mnuRecentFile_Click(index); });
        mnuRecentFile << item;
    }
    // All six start hidden. showRecentFiles shows the separator and lets showEntries fill the
    // rest.
    for (QAction *item : std::as_const(mnuRecentFile))
        item->setVisible(false);

    QMenu *mnuEdit = new QMenu(tr("&Edit"), this);
    addItem(mnuEdit, tr("Cu&t"), &frmNotePad::mnuEditCut_Click, QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(mnuEdit, tr("&Copy"), &frmNotePad::mnuEditCopy_Click, QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(mnuEdit, tr("&Paste"), &frmNotePad::mnuEditPaste_Click, QKeySequence(Qt::CTRL | Qt::Key_V));
    addItem(mnuEdit, tr("De&lete"), &frmNotePad::mnuEditDelete_Click, QKeySequence(Qt::Key_Delete));
    mnuEdit->addSeparator();
    addItem(mnuEdit, tr("Select &All"), &frmNotePad::mnuEditSelectAll_Click);
    addItem(mnuEdit, tr("Time/&Date"), &frmNotePad::mnuEditTime_Click);
    mnuEdit->addSeparator();
    addItem(mnuEdit, tr("Edit &Sprite..."), &frmNotePad::mnuEditSprite_Click);
    addItem(mnuEdit, tr("&Insert Sprite..."), &frmNotePad::mnuEditInsertSprite_Click);
    addItem(mnuEdit, tr("Import Pict&ure as .db..."), &frmNotePad::mnuEditImportPicture_Click);
    addItem(mnuEdit, tr("Paste Picture as .d&b"), &frmNotePad::mnuEditPastePicture_Click);
    addItem(mnuEdit, tr("E&xport Sprite as PNG..."), &frmNotePad::mnuEditExportSprite_Click);
    // The sprites pane item comes from the host, one action shared by every window, like the build
    // pane item.
    mnuEdit->addAction(m_host.spritesPaneItem());

    QMenu *mnuSearch = new QMenu(tr("&Search"), this);
    addItem(mnuSearch, tr("&Find"), &frmNotePad::mnuSearchFind_Click);
    addItem(mnuSearch, tr("Find &Next"), &frmNotePad::mnuSearchFindNext_Click, QKeySequence(Qt::Key_F3));
    addItem(mnuSearch, tr("&Go to Line..."), &frmNotePad::mnuSearchGoToLine_Click, QKeySequence(Qt::CTRL | Qt::Key_G));
    addItem(mnuSearch, tr("Go to &Definition"), &frmNotePad::mnuSearchGoToDefinition_Click, QKeySequence(Qt::Key_F12));
    addItem(mnuSearch, tr("&Labels..."), &frmNotePad::mnuSearchLabels_Click, QKeySequence(Qt::CTRL | Qt::Key_R));
    addItem(mnuSearch, tr("Find All &References"), &frmNotePad::mnuSearchReferences_Click,
            QKeySequence(Qt::SHIFT | Qt::Key_F12));
    // F2 is Save + Compile's.
    addItem(mnuSearch, tr("Rena&me Symbol..."), &frmNotePad::mnuSearchRename_Click,
            QKeySequence(Qt::SHIFT | Qt::Key_F2));

    QMenu *mnuOptions = new QMenu(tr("&Options"), this);
    // The Toolbar check is read from the host each time the menu opens, since the toolbar can
    // change from another window.
    connect(mnuOptions, &QMenu::aboutToShow, this, &frmNotePad::mnuOptions_Click);
    mnuOptionsToolbar = addItem(mnuOptions, tr("&Toolbar"), &frmNotePad::mnuOptionsToolbar_Click);
    mnuOptionsToolbar->setCheckable(true);
    // Left empty here; Form_Load fills it.
    mnuFont = mnuOptions->addMenu(tr("&Font"));
    mnuOptionsLineNumbers = addItem(mnuOptions, tr("&Line Numbers"), &frmNotePad::mnuOptionsLineNumbers_Click);
    mnuOptionsLineNumbers->setCheckable(true);

    mnuWindow = new QMenu(tr("&Window"), this);
    // The window list below these three items is rebuilt each time the menu opens.
    connect(mnuWindow, &QMenu::aboutToShow, this, &frmNotePad::mnuWindow_Click);
    addItem(mnuWindow, tr("&Cascade"), &frmNotePad::mnuWindowCascade_Click);
    addItem(mnuWindow, tr("&Tile"), &frmNotePad::mnuWindowTile_Click);
    addItem(mnuWindow, tr("&Arrange Icons"), &frmNotePad::mnuWindowArrange_Click);

    QMenu *mnuCompile = new QMenu(tr("&Compile"), this);
    addItem(mnuCompile, tr("&Save + Compile"), &frmNotePad::mnuCompileSave_Click, QKeySequence(Qt::Key_F2));
    addItem(mnuCompile, tr("&Compile Without Saving"), &frmNotePad::mnuCompileCompile_Click);
    addItem(mnuCompile, tr("&Listing"), &frmNotePad::mnuCompileListing_Click);
    mnuCompile->addSeparator();
    addItem(mnuCompile, tr("&Next Message"), &frmNotePad::mnuCompileNextMessage_Click, QKeySequence(Qt::Key_F4));
    addItem(mnuCompile, tr("&Previous Message"), &frmNotePad::mnuCompilePreviousMessage_Click,
            QKeySequence(Qt::SHIFT | Qt::Key_F4));
    mnuCompile->addSeparator();
    addItem(mnuCompile, tr("&Run"), &frmNotePad::mnuCompileRun_Click, QKeySequence(Qt::Key_F5));
    addItem(mnuCompile, tr("Run T&ests"), &frmNotePad::mnuCompileRunTests_Click, QKeySequence(Qt::CTRL | Qt::Key_T));
    addItem(mnuCompile, tr("S&top"), &frmNotePad::mnuCompileStop_Click, QKeySequence(Qt::SHIFT | Qt::Key_F5));
    addItem(mnuCompile, tr("Toggle &Breakpoint"), &frmNotePad::mnuCompileBreakpoint_Click, QKeySequence(Qt::Key_F9));
    addItem(mnuCompile, tr("Step &Into"), &frmNotePad::mnuCompileStepInto_Click, QKeySequence(Qt::Key_F11));
    addItem(mnuCompile, tr("Step &Over"), &frmNotePad::mnuCompileStepOver_Click, QKeySequence(Qt::Key_F10));
    addItem(mnuCompile, tr("Step O&ut"), &frmNotePad::mnuCompileStepOut_Click, QKeySequence(Qt::SHIFT | Qt::Key_F11));
    addItem(mnuCompile, tr("Run to Cursor"), &frmNotePad::mnuCompileRunToCursor_Click,
            QKeySequence(Qt::CTRL | Qt::Key_F10));
    addItem(mnuCompile, tr("Set Ne&xt Statement"), &frmNotePad::mnuCompileSetNextStatement_Click,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10));
    addItem(mnuCompile, tr("Step Bac&k"), &frmNotePad::mnuCompileStepBack_Click,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    addItem(mnuCompile, tr("Re&verse Continue"), &frmNotePad::mnuCompileReverseContinue_Click,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    mnuCompile->addSeparator();
    // One check item for the pane, shared by every document's menu, so its
    // mark always follows the pane.
    mnuCompile->addAction(m_host.buildPaneItem());

    // menus() returns this list, in this order.
    m_menus = {mnuFile, mnuEdit, mnuSearch, mnuOptions, mnuWindow, mnuCompile};

    // Collects CloseDocumentKey and every key the menus use, and hands them all to the text box as
    // program shortcuts.
    QList<QKeySequence> shortcuts = {CloseDocumentKey};
    for (QMenu *menu : std::as_const(m_menus)) {
        for (QAction *item : menu->actions()) {
            // Items without a shortcut, such as Find, add nothing.
            if (!item->shortcut().isEmpty())
                shortcuts << item->shortcut();
        }
    }
    Text1->setProgramShortcuts(shortcuts);
}

void frmNotePad::Form_Load()
{
    const QStringList families = state().fonts().families();
    for (int index = 0; index < families.size(); ++index) {
        QAction *item = mnuFont->addAction(families.at(index));
        // The handler keeps the position, not the name, so mnuFontName_Click finds the family by
        // its place in mnuFont.
        connect(item, &QAction::triggered, this, [this, index] { mnuFontName_Click(index); });
    }
}

void frmNotePad::mnuFontName_Click(int index)
{
    // The index is a position in mnuFont's actions, the same one Form_Load captured.
    Text1->setFontName(mnuFont->actions().at(index)->text());
}

void frmNotePad::Text1_Change()
{
    // assembleNow reads this flag to decide whether another window takes this text in place of the
    // file.
    state().documents().state(slot()).changed = true;
    m_codeModel.textChanged();
    // A text over the limit skips the timer and is assembled only through whenAssembled.
    if (assemblesAsTyped())
        m_assemblyTimer.start();
}

void frmNotePad::closeEvent(QCloseEvent *event)
{
    // m_closeAnswered skips the prompt when closeAnswered() already asked it. Otherwise a
    // cancelled prompt ignores the event and the window stays open.
    if (!m_closeAnswered && !Form_QueryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    // Runs only once the close has been accepted.
    Form_Unload();
}

bool frmNotePad::Form_QueryUnload()
{
    return m_commands.confirmClose(*this);
}

void frmNotePad::closeAnswered()
{
    // Set before closing so closeEvent does not ask a second time.
    m_closeAnswered = true;
    // Inside a frame, the frame is closed so the MDI child goes with it; otherwise the widget
    // closes itself.
    if (QMdiSubWindow *frame = subWindow())
        frame->close();
    else
        close();
}

void frmNotePad::Form_Unload()
{
    EditorState &p = state();
    // The slot is marked free before the check below, so when the last window closes, no slot is
    // seen as open.
    p.documents().state(slot()).closed = true;
    if (!p.documents().anyDocumentOpen()) {
        p.editButtons().hideAfterLastDocument();
        // When this window's showRecentFiles is reached by this refresh, its slot is already
        // closed and nothing changes.
        p.recent().refreshRecentMenus();
    }
    // Emitted last, once the table, the edit buttons and the recent menus are up to date.
    emit unloaded();
}

void frmNotePad::showRecentFiles(const QStringList &entries)
{
    // A closed window leaves its recent-file items as they are.
    if (state().documents().state(slot()).closed)
        return;
    // Item 0, the separator, shows once there is a list; showEntries fills from item 1 on.
    mnuRecentFile.at(0)->setVisible(true);
    RecentFiles::showEntries(mnuRecentFile, 1, entries);
}

void frmNotePad::mnuFileNew_Click()
{
    m_commands.newDocument(*this);
}
void frmNotePad::mnuFileOpen_Click()
{
    m_commands.open(*this);
}
void frmNotePad::mnuFileClose_Click()
{
    // Goes through the MDI frame so closeEvent and its prompt run; a window outside a frame does
    // nothing here.
    if (QMdiSubWindow *frame = subWindow())
        frame->close();
}
void frmNotePad::mnuFileSave_Click()
{
    m_commands.save(*this);
}
void frmNotePad::mnuFileSaveAs_Click()
{
    m_commands.saveAs(*this);
}
void frmNotePad::mnuFileExit_Click()
{
    // This only asks the main window to close; the window itself does nothing more.
    emit exitRequested();
}
void frmNotePad::mnuRecentFile_Click(int index)
{
    // The item's data is the path; the menu text is not used.
    m_commands.openRecentFile(*this, mnuRecentFile.at(index)->data().toString());
}

void frmNotePad::mnuEditCut_Click()
{
    // Every Edit item passes this window to DocumentCommands, which decides what to do with it.
    m_commands.cut(*this);
}
void frmNotePad::mnuEditCopy_Click()
{
    m_commands.copy(*this);
}
void frmNotePad::mnuEditPaste_Click()
{
    m_commands.paste(*this);
}
void frmNotePad::mnuEditDelete_Click()
{
    m_commands.deleteSelection(*this);
}
void frmNotePad::mnuEditSelectAll_Click()
{
    m_commands.selectAll(*this);
}
void frmNotePad::mnuEditTime_Click()
{
    m_commands.insertTimeDate(*this);
}
void frmNotePad::mnuEditSprite_Click()
{
    m_commands.editSprite(*this);
}
void frmNotePad::mnuEditInsertSprite_Click()
{
    m_commands.insertSprite(*this);
}
void frmNotePad::mnuEditImportPicture_Click()
{
    m_commands.importPicture(*this);
}
void frmNotePad::mnuEditPastePicture_Click()
{
    m_commands.pastePicture(*this);
}
void frmNotePad::mnuEditExportSprite_Click()
{
    m_commands.exportSprite(*this);
}

void frmNotePad::mnuSearchFind_Click()
{
    // Search items work the same way; the window keeps no search state of its own.
    m_commands.find(*this);
}
void frmNotePad::mnuSearchFindNext_Click()
{
    m_commands.findNext(*this);
}
void frmNotePad::mnuSearchGoToLine_Click()
{
    m_commands.goToLine(*this);
}

void frmNotePad::mnuSearchGoToDefinition_Click()
{
    m_commands.goToDefinition(*this);
}
void frmNotePad::mnuSearchLabels_Click()
{
    m_commands.showLabels(*this);
}
void frmNotePad::mnuSearchReferences_Click()
{
    m_commands.findReferences(*this);
}
void frmNotePad::mnuSearchRename_Click()
{
    m_commands.renameSymbol(*this);
}

void frmNotePad::mnuOptionsLineNumbers_Click()
{
    // Every window follows the option, this one included, through followViewOptions.
    state().view().setLineNumbers(mnuOptionsLineNumbers->isChecked());
}

void frmNotePad::mnuOptions_Click()
{
    // Runs as the Options menu opens, so the check mark shows the host's present toolbar state.
    mnuOptionsToolbar->setChecked(m_host.toolbarShown());
}

void frmNotePad::mnuOptionsToolbar_Click()
{
    // The item has inverted its own check mark; the main window does the rest.
    emit toolbarItemChosen(mnuOptionsToolbar->isChecked());
}

void frmNotePad::mnuWindow_Click()
{
    // The items from the last opening are deleted first, so the list never doubles, and Cascade,
    // Tile and Arrange Icons stay.
    qDeleteAll(m_windowListItems);
    m_windowListItems.clear();
    const QList<frmNotePad *> windows = state().documents().openWindows();
    // With no open window, not even the separator is added.
    if (windows.isEmpty())
        return;
    m_windowListItems << mnuWindow->addSeparator();
    frmNotePad *active = m_host.activeDocument();
    int number = 1;
    for (frmNotePad *window : windows) {
        // Windows 1 to 9 get an access key, such as "&3 " before the caption; the tenth and later
        // show "10 " and so on with none.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(window->caption())
                                         : QStringLiteral("%1 %2").arg(number).arg(window->caption());
        QAction *item = mnuWindow->addAction(text);
        // Only the active window carries a mark: a checkable item draws an
        // empty box even while it is clear.
        if (window == active) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        // The QPointer turns null if that window is deleted before the item is chosen, and the
        // click then does nothing.
        QPointer<frmNotePad> target(window);
        connect(item, &QAction::triggered, this, [this, target] {
            if (target)
                m_host.activateDocument(target);
        });
        m_windowListItems << item;
        ++number;
    }
}

void frmNotePad::mnuWindowCascade_Click()
{
    // Arranging is left to the host; the window only names the kind.
    m_host.arrange(DocumentHost::Arrangement::Cascade);
}
void frmNotePad::mnuWindowTile_Click()
{
    // Tile always arranges the windows horizontally.
    m_host.arrange(DocumentHost::Arrangement::TileHorizontal);
}
void frmNotePad::mnuWindowArrange_Click()
{
    m_host.arrange(DocumentHost::Arrangement::ArrangeIcons);
}

void frmNotePad::mnuCompileSave_Click()
{
    // Every Compile item hands this window to DocumentCommands; the window keeps no build or debug
    // state of its own.
    m_commands.compileSave(*this);
}
void frmNotePad::mnuCompileCompile_Click()
{
    m_commands.compileWithoutSaving(*this);
}
void frmNotePad::mnuCompileListing_Click()
{
    m_commands.makeListing(*this);
}
void frmNotePad::mnuCompileNextMessage_Click()
{
    m_commands.nextMessage(*this);
}
void frmNotePad::mnuCompilePreviousMessage_Click()
{
    m_commands.previousMessage(*this);
}

void frmNotePad::mnuCompileRun_Click()
{
    m_commands.run(*this);
}
void frmNotePad::mnuCompileRunTests_Click()
{
    m_commands.runTests(*this);
}
void frmNotePad::mnuCompileStop_Click()
{
    // Stop, like the stepping items below, acts through DocumentCommands on this window.
    m_commands.stop(*this);
}
void frmNotePad::mnuCompileBreakpoint_Click()
{
    m_commands.toggleBreakpoint(*this);
}
void frmNotePad::mnuCompileStepInto_Click()
{
    m_commands.stepInto(*this);
}
void frmNotePad::mnuCompileStepOver_Click()
{
    m_commands.stepOver(*this);
}
void frmNotePad::mnuCompileStepOut_Click()
{
    m_commands.stepOut(*this);
}
void frmNotePad::mnuCompileRunToCursor_Click()
{
    m_commands.runToCursor(*this);
}
void frmNotePad::mnuCompileSetNextStatement_Click()
{
    m_commands.setNextStatement(*this);
}
void frmNotePad::mnuCompileStepBack_Click()
{
    m_commands.stepBack(*this);
}
void frmNotePad::mnuCompileReverseContinue_Click()
{
    // Like Step Back, it is passed on with this window as the one the command came from.
    m_commands.reverseContinue(*this);
}
