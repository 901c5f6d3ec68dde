/*
 * Opens a new empty document: it takes a slot from the document table, where 0 means none is free
 * and only a message follows, then opens a window captioned with that slot's number and shows it
 * along with the edit buttons.
 */
#include "documents/newdocument.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "platform/programtitle.h"

void newDocument(DocumentHost &host)
{
    EditorState &state = host.state();
    const int slot = state.documents().allocateDocument();
    if (slot == 0) {
        reportTableFull(state);
        return;
    }
    frmNotePad *window = host.createDocumentWindow(slot);
    window->setCaption(QStringLiteral("Untitled:%1").arg(slot));
    // A fresh document starts with nothing to save.
    state.documents().state(slot).changed = false;
    host.showDocumentWindow(window);
    state.editButtons().show();
}

void reportTableFull(EditorState &state)
{
    state.dialogs().showMessage({QObject::tr("Too many documents are open. Close one to make room "
                                             "for a new document."),
                                 programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}
