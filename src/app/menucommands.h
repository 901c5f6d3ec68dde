#pragma once

#include "documents/documentcommands.h"
#include "sprites/pictureeditor.h"

class DebugSession;
class TestSession;

// The wiring of the document windows' menus to the commands of files/,
// edit/, build/ and debug/: what each mnu..._Click of frmNotePad runs. The one place
// below main.cpp that knows both the window and every command module, so
// that neither knows the other. Owned by frmMDI; holds the debugger
// session frmMDI owns (the documents know nothing of it).
class MenuCommands final : public DocumentCommands {
public:
    void setDebugger(DebugSession *debugger) { m_debugger = debugger; }
    void setTestSession(TestSession *tests) { m_tests = tests; }

    void newDocument(frmNotePad &document) override;
    void open(frmNotePad &document) override;
    void openRecentFile(frmNotePad &document, const QString &path) override;
    void save(frmNotePad &document) override;
    void saveAs(frmNotePad &document) override;
    bool confirmClose(frmNotePad &document) override;
    void cut(frmNotePad &document) override;
    void copy(frmNotePad &document) override;
    void paste(frmNotePad &document) override;
    void deleteSelection(frmNotePad &document) override;
    void selectAll(frmNotePad &document) override;
    void insertTimeDate(frmNotePad &document) override;
    void editSprite(frmNotePad &document) override;
    void insertSprite(frmNotePad &document) override;
    void importPicture(frmNotePad &document) override;
    void pastePicture(frmNotePad &document) override;
    void exportSprite(frmNotePad &document) override;
    void find(frmNotePad &document) override;
    void findNext(frmNotePad &document) override;
    void goToLine(frmNotePad &document) override;
    void goToDefinition(frmNotePad &document) override;
    void showLabels(frmNotePad &document) override;
    void findReferences(frmNotePad &document) override;
    void renameSymbol(frmNotePad &document) override;
    void compileSave(frmNotePad &document) override;
    void compileWithoutSaving(frmNotePad &document) override;
    void makeListing(frmNotePad &document) override;
    void nextMessage(frmNotePad &document) override;
    void previousMessage(frmNotePad &document) override;
    void run(frmNotePad &document) override;
    void stop(frmNotePad &document) override;
    void toggleBreakpoint(frmNotePad &document) override;
    void toggleBreakpointAt(frmNotePad &document, qint64 line) override;
    void stepInto(frmNotePad &document) override;
    void stepOver(frmNotePad &document) override;
    void stepOut(frmNotePad &document) override;
    void runToCursor(frmNotePad &document) override;
    void setNextStatement(frmNotePad &document) override;
    void stepBack(frmNotePad &document) override;
    void reverseContinue(frmNotePad &document) override;
    void runTests(frmNotePad &document) override;

private:
    DebugSession *m_debugger = nullptr;
    TestSession *m_tests = nullptr;
    DialogPictureEditor m_pictureEditor;
};
