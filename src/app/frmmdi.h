#pragma once

#include "platform/commondialog.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>

class BuildPane;
class FileDrops;
class frmNotePad;
class Program;
class QAction;
class QMdiArea;
class QMenu;
class Toolbar;

// The main window: the MDI frame holding the document windows, the toolbar
// strip and the file dialog control. It builds its own small menu and hands
// every command to the code of its subsystem. It owns the document windows
// through its MDI area (the document table holds non-owning pointers) and
// the Build pane as a child.
class frmMDI : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMDI(Program &program);

    // The key that closes the active document window.
    static inline const QKeySequence CloseDocumentKey{Qt::CTRL | Qt::Key_F4};

    // The start-up sequence: show maximised, create the first document.
    void MDIForm_Load();

    Program &program() const { return m_program; }
    CommonDialog &CMDialog1() { return m_dialog; }
    Toolbar &picToolbar() const { return *m_toolbar; }
    QMdiArea *mdiArea() const { return m_mdiArea; }
    // The Build pane docked at the bottom, hidden until a build runs.
    BuildPane &buildPane() const { return *m_buildPane; }

    // The active document window, or null when none is open.
    frmNotePad *activeDocument() const;
    void activateDocument(frmNotePad *window);
    // Creates the window of slot (with its tag) inside the MDI area, hidden.
    frmNotePad *createDocumentWindow(int slot);
    void showDocumentWindow(frmNotePad *window);

    enum class Arrangement { Cascade, TileHorizontal, ArrangeIcons };
    void arrange(Arrangement arrangement);

    // Puts the active document's menus, or the main window's own, in the bar.
    void updateMenus();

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

private:
    void buildMenus();
    void connectToolbar();

    Program &m_program;
    CommonDialog m_dialog;
    Toolbar *m_toolbar = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    BuildPane *m_buildPane = nullptr;
    FileDrops *m_fileDrops = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuOptions = nullptr;
    QPointer<frmNotePad> m_menuOwner;
    bool m_ownMenusShown = false;
};
