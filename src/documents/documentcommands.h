#pragma once

#include <QtGlobal>

class QString;
class frmNotePad;

// The commands a document window's menus run, as the window knows them: each
// mnu..._Click slot of frmNotePad calls one of these on itself. The window
// knows no command module; the commands live in files/, edit/, build/ and debug/,
// above the window, and app/ hands every window one implementation
// (MenuCommands) that runs them.
class DocumentCommands {
public:
    // File
    virtual void newDocument(frmNotePad &document) = 0;
    virtual void open(frmNotePad &document) = 0;
    virtual void openRecentFile(frmNotePad &document, const QString &path) = 0;
    virtual void save(frmNotePad &document) = 0;
    virtual void saveAs(frmNotePad &document) = 0;
    // The close prompt; false when the window must stay open.
    virtual bool confirmClose(frmNotePad &document) = 0;
    // Edit
    virtual void cut(frmNotePad &document) = 0;
    virtual void copy(frmNotePad &document) = 0;
    virtual void paste(frmNotePad &document) = 0;
    virtual void deleteSelection(frmNotePad &document) = 0;
    virtual void selectAll(frmNotePad &document) = 0;
    virtual void insertTimeDate(frmNotePad &document) = 0;
    virtual void editSprite(frmNotePad &document) = 0;
    virtual void insertSprite(frmNotePad &document) = 0;
    virtual void importPicture(frmNotePad &document) = 0;
    virtual void pastePicture(frmNotePad &document) = 0;
    virtual void exportSprite(frmNotePad &document) = 0;
    // Search
    virtual void find(frmNotePad &document) = 0;
    virtual void findNext(frmNotePad &document) = 0;
    virtual void goToLine(frmNotePad &document) = 0;
    virtual void goToDefinition(frmNotePad &document) = 0;
    virtual void showLabels(frmNotePad &document) = 0;
    virtual void findReferences(frmNotePad &document) = 0;
    virtual void renameSymbol(frmNotePad &document) = 0;
    // Compile
    virtual void compileSave(frmNotePad &document) = 0;
    virtual void compileWithoutSaving(frmNotePad &document) = 0;
    virtual void makeListing(frmNotePad &document) = 0;
    virtual void nextMessage(frmNotePad &document) = 0;
    virtual void previousMessage(frmNotePad &document) = 0;
    // Run and the debugger
    virtual void run(frmNotePad &document) = 0;
    virtual void stop(frmNotePad &document) = 0;
    virtual void toggleBreakpoint(frmNotePad &document) = 0;
    virtual void toggleBreakpointAt(frmNotePad &document, qint64 line) = 0;
    virtual void stepInto(frmNotePad &document) = 0;
    virtual void stepOver(frmNotePad &document) = 0;
    virtual void stepOut(frmNotePad &document) = 0;
    virtual void runToCursor(frmNotePad &document) = 0;
    virtual void setNextStatement(frmNotePad &document) = 0;
    virtual void stepBack(frmNotePad &document) = 0;
    virtual void reverseContinue(frmNotePad &document) = 0;
    // Unit tests of routines in the sandbox
    virtual void runTests(frmNotePad &document) = 0;

protected:
    ~DocumentCommands() = default;
};
