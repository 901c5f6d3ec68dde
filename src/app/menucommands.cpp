/*
 * Implements DocumentCommands by handing each menu command of a frmNotePad window to the free
 * function of the same name in the command modules, or to the debug and test sessions set on it.
 * The :: prefix picks that free function over the member of the same name, which would otherwise
 * hide it and call itself. The debugger and test commands dereference pointers that start null, so
 * setDebugger and setTestSession must run before any of them. Both sprite editors share the one
 * picture editor this object owns.
 */
#include "app/menucommands.h"

#include "build/buildcommands.h"
#include "build/buildpane.h"
#include "build/listingcommand.h"
#include "debug/debugsession.h"
#include "debug/runtests.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "edit/editcommands.h"
#include "edit/findcommands.h"
#include "edit/gotodefinition.h"
#include "edit/gotoline.h"
#include "edit/symbolcommands.h"
#include "files/filecommands.h"
#include "sprites/spritecommands.h"

// The clipboard commands and File > New and Open work on the host's active
// document, as the toolbar's buttons do; the rest on the window whose menu ran them.

void MenuCommands::newDocument(frmNotePad &document)
{
    ::newDocument(document.host());
}
void MenuCommands::open(frmNotePad &document)
{
    openWithDialog(document.host());
}
void MenuCommands::openRecentFile(frmNotePad &document, const QString &path)
{
    ::openRecentFile(document.host(), path);
}
void MenuCommands::save(frmNotePad &document)
{
    saveDocument(document);
}
void MenuCommands::saveAs(frmNotePad &document)
{
    saveDocumentAs(document);
}
// Passes the free function's answer back unchanged.
bool MenuCommands::confirmClose(frmNotePad &document)
{
    return ::confirmClose(document);
}

void MenuCommands::cut(frmNotePad &document)
{
    cutText(document.host());
}
void MenuCommands::copy(frmNotePad &document)
{
    copyText(document.host());
}
void MenuCommands::paste(frmNotePad &document)
{
    pasteText(document.host());
}
void MenuCommands::deleteSelection(frmNotePad &document)
{
    deleteText(document.host());
}
void MenuCommands::selectAll(frmNotePad &document)
{
    selectAllText(document.host());
}
void MenuCommands::insertTimeDate(frmNotePad &document)
{
    ::insertTimeDate(document);
}
// Hands over the member m_pictureEditor, the same one insertSprite uses, not a new editor per
// call.
void MenuCommands::editSprite(frmNotePad &document)
{
    ::editSprite(document, m_pictureEditor);
}
void MenuCommands::insertSprite(frmNotePad &document)
{
    ::insertSprite(document, m_pictureEditor);
}
void MenuCommands::importPicture(frmNotePad &document)
{
    ::importPicture(document);
}
void MenuCommands::pastePicture(frmNotePad &document)
{
    ::pastePicture(document);
}
void MenuCommands::exportSprite(frmNotePad &document)
{
    ::exportSprite(document);
}

void MenuCommands::find(frmNotePad &document)
{
    showFindDialog(document);
}
void MenuCommands::findNext(frmNotePad &document)
{
    ::findNext(document);
}
void MenuCommands::goToLine(frmNotePad &document)
{
    ::goToLine(document);
}
void MenuCommands::goToDefinition(frmNotePad &document)
{
    ::goToDefinition(document);
}
void MenuCommands::showLabels(frmNotePad &document)
{
    ::showLabels(document);
}
void MenuCommands::findReferences(frmNotePad &document)
{
    ::findReferences(document);
}
void MenuCommands::renameSymbol(frmNotePad &document)
{
    ::renameSymbol(document);
}

// Both compile commands pass no settings, so they build with a default BuildSettings: its wait
// bound and its count of quoted lines.
void MenuCommands::compileSave(frmNotePad &document)
{
    ::compileSave(document);
}
void MenuCommands::compileWithoutSaving(frmNotePad &document)
{
    ::compileWithoutSaving(document);
}
void MenuCommands::makeListing(frmNotePad &document)
{
    ::makeListing(document);
}
// The Build pane belongs to the host, not to the window, so these step through the one pane's
// messages whichever window's menu ran them.
void MenuCommands::nextMessage(frmNotePad &document)
{
    document.host().buildPane().nextMessage();
}
void MenuCommands::previousMessage(frmNotePad &document)
{
    document.host().buildPane().previousMessage();
}

void MenuCommands::run(frmNotePad &document)
{
    m_debugger->run(document);
}
// Stop and the stepping commands ignore the window: they act on the debug session's current run.
void MenuCommands::stop(frmNotePad &)
{
    m_debugger->stop();
}
void MenuCommands::toggleBreakpoint(frmNotePad &document)
{
    m_debugger->toggleBreakpoint(document);
}
// The line goes to the debugger as it came from the window.
void MenuCommands::toggleBreakpointAt(frmNotePad &document, qint64 line)
{
    m_debugger->toggleBreakpointAt(document, line);
}
void MenuCommands::stepInto(frmNotePad &)
{
    m_debugger->stepInto();
}
void MenuCommands::stepOver(frmNotePad &)
{
    m_debugger->stepOver();
}
void MenuCommands::stepOut(frmNotePad &)
{
    m_debugger->stepOut();
}
void MenuCommands::runToCursor(frmNotePad &document)
{
    m_debugger->runToCursor(document);
}
void MenuCommands::setNextStatement(frmNotePad &document)
{
    m_debugger->setNextStatement(document);
}
void MenuCommands::stepBack(frmNotePad &)
{
    m_debugger->stepBack();
}
void MenuCommands::reverseContinue(frmNotePad &)
{
    m_debugger->reverseContinue();
}

// Dereferences m_tests, which setTestSession must have set.
void MenuCommands::runTests(frmNotePad &document)
{
    ::runTests(document, *m_tests);
}
