#pragma once

#include "app/menucommands.h"
#include "build/buildfolder.h"
#include "documents/documenthost.h"
#include "platform/commondialog.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class BuildPane;
class DebugSession;
class DocumentStatusBar;
class FileDrops;
class frmNotePad;
class EditorState;
class QAction;
class ReferencesPane;
class SpritesPane;
class QMdiArea;
class QMenu;
class RecoveryKeeper;
class TestSession;
class TestsPane;
class Toolbar;

// The main window: the MDI frame holding the document windows, the toolbar
// strip and the file dialog control; the top of the program. It builds its
// own small menu and hands every command to the code of its subsystem, and
// is the DocumentHost of the document windows and the commands; its
// MenuCommands runs what the document windows' menus choose. Menu and
// toolbar state follows signals: the recent-files list, the edit buttons'
// state and each document window's own. It owns the document windows
// through its MDI area (the document table holds non-owning pointers), the
// Build pane as a child, and the build folder with its lock.
class frmMDI : public QMainWindow, public DocumentHost {
    Q_OBJECT

public:
    explicit frmMDI(EditorState &state);
    ~frmMDI() override;

    // The start-up sequence: show maximised, create the first document.
    void MDIForm_Load();

    EditorState &state() const override { return m_state; }
    CommonDialog &CMDialog1() override { return m_dialog; }
    Toolbar &picToolbar() const { return *m_toolbar; }
    QMdiArea *mdiArea() const { return m_mdiArea; }
    BuildPane &buildPane() const override { return *m_buildPane; }
    QAction *buildPaneItem() const override;
    ReferencesPane &referencesPane() const override { return *m_referencesPane; }
    QAction *spritesPaneItem() const override;
    SpritesPane &spritesPane() const { return *m_spritesPane; }
    BuildFolder &buildFolder() override { return m_buildFolder; }
    QString shippedIncludeFolder() override { return m_buildFolder.includeFolder(); }
    QStringList shippedIncludeNames() override { return m_buildFolder.shippedNames(); }
    // Compile > Run and the debugger, with the TI-82 window.
    DebugSession &debugger() { return *m_debugger; }
    TestSession &tests() { return *m_tests; }
    TestsPane &testsPane() { return *m_testsPane; }

    frmNotePad *activeDocument() const override;
    void activateDocument(frmNotePad *window) override;
    frmNotePad *createDocumentWindow(int slot) override;
    void showDocumentWindow(frmNotePad *window) override;
    void arrange(Arrangement arrangement) override;
    bool toolbarShown() const override;
    void showStatus(const QString &text) override;
    DocumentStatusBar &statusLine() const { return *m_statusBar; }
    // Keeps every document's unsaved text in a recovery file.
    RecoveryKeeper &recovery() const { return *m_recovery; }

    // Puts the active document's menus, or the main window's own, in the bar.
    void updateMenus();
    // Options > Toolbar of this window or of a document window, whose item
    // now shows checked: the main window's item follows it, and the strip
    // shows when it is checked.
    void toggleToolbar(bool checked);

    // The recent-file items below the separator: 0 to 5.
    QList<QAction *> mnuRecentFile;
    QAction *mnuOptionsToolbar = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileExit_Click();
    void mnuRecentFile_Click(int index);
    void mnuOptions_Click();
    void mnuOptionsToolbar_Click();
    void mnuHelpSample_Click();

private:
    void buildMenus();
    void connectToolbar();
    void showRecentFiles(const QStringList &entries);

    EditorState &m_state;
    CommonDialog m_dialog;
    MenuCommands m_commands;
    BuildFolder m_buildFolder;
    Toolbar *m_toolbar = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    BuildPane *m_buildPane = nullptr;
    ReferencesPane *m_referencesPane = nullptr;
    SpritesPane *m_spritesPane = nullptr;
    FileDrops *m_fileDrops = nullptr;
    DocumentStatusBar *m_statusBar = nullptr;
    std::unique_ptr<RecoveryKeeper> m_recovery;
    DebugSession *m_debugger = nullptr;
    // Compile > Run Tests: the run off the GUI thread and its pane.
    TestSession *m_tests = nullptr;
    TestsPane *m_testsPane = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuOptions = nullptr;
    QMenu *mnuHelp = nullptr;
    QPointer<frmNotePad> m_menuOwner;
    bool m_ownMenusShown = false;
};
