#pragma once

#include <QStringList>

class BuildFolder;
class BuildPane;
class QAction;
class ReferencesPane;
class QString;
class CommonDialog;
class EditorState;
class frmNotePad;

// What the document windows and the commands of files/, edit/ and build/
// need from the main window, and all they may know of it: frmMDI implements
// it, and nothing below app/ names frmMDI. A document window reaches the
// rest of the main window (its menu bar, the toolbar strip) through signals
// that frmMDI connects when it creates the window.
class DocumentHost {
public:
    enum class Arrangement { Cascade, TileHorizontal, ArrangeIcons };

    // The program-wide state and services.
    virtual EditorState &state() const = 0;
    // The active document window, or null when none is open.
    virtual frmNotePad *activeDocument() const = 0;
    // Makes window the active document and gives its text box the focus.
    virtual void activateDocument(frmNotePad *window) = 0;
    // Creates the window of slot (with its tag) inside the main window, hidden.
    virtual frmNotePad *createDocumentWindow(int slot) = 0;
    // Shows a window from createDocumentWindow and makes it the active document.
    virtual void showDocumentWindow(frmNotePad *window) = 0;
    // The one file dialog control; its settings stay from one dialog to the next.
    virtual CommonDialog &CMDialog1() = 0;
    // The Build pane, hidden until a build runs.
    virtual BuildPane &buildPane() const = 0;
    // The Build pane's check item, one for every document's Compile menu.
    virtual QAction *buildPaneItem() const = 0;
    // The References pane, hidden until Find All References fills it.
    virtual ReferencesPane &referencesPane() const = 0;
    // The item that shows and hides the Sprites pane.
    virtual QAction *spritesPaneItem() const = 0;
    // Where the build commands copy sources and run the batch.
    virtual BuildFolder &buildFolder() = 0;
    // Where a build finds the includes that ship with its batch, and their
    // names: what the code model may include besides the source's folder.
    virtual QString shippedIncludeFolder() = 0;
    virtual QStringList shippedIncludeNames() = 0;
    // Cascades, tiles or lines up the document windows.
    virtual void arrange(Arrangement arrangement) = 0;
    // True while the toolbar strip shows.
    virtual bool toolbarShown() const = 0;
    // Says text in the status bar for a few seconds: for what needs no answer.
    virtual void showStatus(const QString &text) = 0;

protected:
    ~DocumentHost() = default;
};
