#pragma once

#include "codemodel/documentcodemodel.h"
#include "documents/documenthost.h"

#include <QKeySequence>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>

class DocumentCommands;
class EditorState;
class LanguageAssist;
class QAction;
class QMdiSubWindow;
class QMenu;
class TextBox;

// The window of one document: an MDI child of the main window whose whole
// client area is the text box, with the menu bar of every document command;
// each item's mnu..._Click runs its command through DocumentCommands, which
// app/ implements: the window knows no command module. The menus are shown
// in the main window's menu bar while this window is active. It knows the
// main window only as its DocumentHost, and tells it the rest through
// signals. Owned by its QMdiSubWindow (deleted on close); owns its text box
// and menus; the document table holds a pointer to it until it goes.
class frmNotePad : public QWidget {
    Q_OBJECT

public:
    // slot becomes the window's tag before anything else happens to it;
    // commands runs what the menus choose.
    frmNotePad(DocumentHost &host, DocumentCommands &commands, int slot);
    ~frmNotePad() override;

    // The key that closes the active document window; the main window listens
    // for it, and the text box leaves it to the main window.
    static inline const QKeySequence CloseDocumentKey{Qt::CTRL | Qt::Key_F4};

    DocumentHost &host() const { return m_host; }
    EditorState &state() const { return m_state; }

    // The slot number, and the tag that holds it as decimal text.
    int slot() const { return Tag.toInt(); }
    const QString Tag;

    // The caption is the document's path, or "Untitled..." while it has none.
    QString caption() const;
    void setCaption(const QString &caption);
    // True for "Untitled" and "Untitled:N" (the first 8 characters, case included).
    bool isUntitled() const;
    // True for untitled documents and files ending .asm, .z80, .inc or .h.
    bool isZ80Source() const;

    TextBox *const Text1;

    // The document as the assembler reads it (the text in the window, includes
    // found as a build finds them), assembled off the GUI thread a moment
    // after typing stops (assemblyChanged()); null unless it is a Z80 source.
    const DocumentCodeModel *codeModel() const;
    // Calls done with the code model of the text as it is now (of any
    // document, Z80 source or not), assembling it first when it changed: at
    // once when that is known already, else once the assembly arrives (never
    // when the window goes first).
    void whenAssembled(std::function<void(const CodeModel &)> done);
    // Where an untitled document's includes are looked for first, as beside
    // its file: the folder of the file its text came from (a recovered
    // text that was set apart from its file). Empty: none.
    void setIncludeFolder(const QString &folder) { m_includeFolder = folder; }
    QString includeFolder() const { return m_includeFolder; }
    // True when the document is assembled as it is typed; a longer one is
    // assembled only when a command needs it.
    bool assemblesAsTyped() const;
    // The marks, notes and completions of the language engine in the text box.
    LanguageAssist &assist() const { return *m_assist; }

    // The top-level menus, in menu-bar order.
    QList<QMenu *> menus() const { return m_menus; }
    QMenu *fontMenu() const { return mnuFont; }
    // The recent-file items: 0 is a separator line, 1 to 5 are entries,
    // filled from the recent-files list each time it is refreshed.
    QList<QAction *> mnuRecentFile;
    QAction *mnuOptionsToolbar = nullptr;

    // The MDI child frame around this window.
    QMdiSubWindow *subWindow() const;
    // The close prompt: false when the user cancelled the closing.
    bool Form_QueryUnload();
    // Closes the window after its close prompt has already been answered.
    void closeAnswered();

signals:
    // Options > Toolbar was chosen; checked is its new check mark.
    void toolbarItemChosen(bool checked);
    // File > Exit: the main window is to close.
    void exitRequested();
    // The window has closed and its slot is free (Form_Unload has run).
    void unloaded();
    // The document was assembled again: what codeModel() knows has changed.
    void assemblyChanged();
    // The text was written to the document's file and counts as unchanged.
    void saved();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void Text1_Change();
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileClose_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileExit_Click();
    void mnuRecentFile_Click(int index);
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();
    void mnuEditSelectAll_Click();
    void mnuEditTime_Click();
    void mnuEditSprite_Click();
    void mnuEditInsertSprite_Click();
    void mnuEditImportPicture_Click();
    void mnuEditPastePicture_Click();
    void mnuEditExportSprite_Click();
    void mnuSearchFind_Click();
    void mnuSearchFindNext_Click();
    void mnuSearchGoToLine_Click();
    void mnuSearchGoToDefinition_Click();
    void mnuSearchLabels_Click();
    void mnuSearchReferences_Click();
    void mnuSearchRename_Click();
    void mnuOptions_Click();
    void mnuOptionsToolbar_Click();
    void mnuOptionsLineNumbers_Click();
    void mnuFontName_Click(int index);
    void mnuWindow_Click();
    void mnuWindowCascade_Click();
    void mnuWindowTile_Click();
    void mnuWindowArrange_Click();
    void mnuCompileSave_Click();
    void mnuCompileCompile_Click();
    void mnuCompileListing_Click();
    void mnuCompileNextMessage_Click();
    void mnuCompilePreviousMessage_Click();
    void mnuCompileRun_Click();
    void mnuCompileRunTests_Click();
    void mnuCompileStop_Click();
    void mnuCompileBreakpoint_Click();
    void mnuCompileStepInto_Click();
    void mnuCompileStepOver_Click();
    void mnuCompileStepOut_Click();
    void mnuCompileRunToCursor_Click();
    void mnuCompileSetNextStatement_Click();
    void mnuCompileStepBack_Click();
    void mnuCompileReverseContinue_Click();

private:
    void buildMenus();
    void Form_Load();
    void Form_Unload();
    void showRecentFiles(const QStringList &entries);
    void followViewOptions();
    void assembleNow();

    static constexpr qint64 AssembleAsTypedLimit = 1024 * 1024;
    static constexpr int AssemblyPause = 150; // ms without a key before assembling
    QAction *addItem(QMenu *menu, const QString &caption, void (frmNotePad::*handler)(),
                     const QKeySequence &shortcut = {});

    DocumentHost &m_host;
    DocumentCommands &m_commands;
    // Kept apart from the host: the window may go while the main window is being destroyed.
    EditorState &m_state;
    QList<QMenu *> m_menus;
    QMenu *mnuFont = nullptr;
    QMenu *mnuWindow = nullptr;
    QList<QAction *> m_windowListItems;
    QAction *mnuOptionsLineNumbers = nullptr;
    bool m_closeAnswered = false;
    DocumentCodeModel m_codeModel;
    QString m_includeFolder;
    // Assembling a source takes a moment even off the GUI thread: done once
    // typing pauses, never on each key.
    QTimer m_assemblyTimer;
    LanguageAssist *m_assist = nullptr; // a child of this window
};
