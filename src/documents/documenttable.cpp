#include "documents/documenttable.h"

int DocumentTable::AllocateDocument()
{
    for (int i = 0; i < DocumentStates.size(); ++i) {
        if (DocumentStates[i].Closed) {
            DocumentStates[i].Closed = false;
            return i + 1;
        }
    }
    if (DocumentStates.size() >= MaxSlots)
        return 0;
    DocumentStates.append(DocumentState{});
    DocumentWindows.append(nullptr);
    return int(DocumentStates.size());
}

bool DocumentTable::AnyDocumentOpen() const
{
    for (const DocumentState &state : DocumentStates) {
        if (!state.Closed)
            return true;
    }
    return false;
}

void DocumentTable::createFirstSlot()
{
    DocumentStates = {DocumentState{}};
    DocumentWindows = {nullptr};
}

DocumentState &DocumentTable::state(int slot)
{
    return DocumentStates[slot - 1];
}

const DocumentState &DocumentTable::state(int slot) const
{
    return DocumentStates[slot - 1];
}

frmNotePad *DocumentTable::window(int slot) const
{
    return DocumentWindows.value(slot - 1);
}

void DocumentTable::setWindow(int slot, frmNotePad *window)
{
    DocumentWindows[slot - 1] = window;
}

void DocumentTable::clearWindow(int slot, const frmNotePad *window)
{
    if (slot >= 1 && slot <= DocumentWindows.size() && DocumentWindows[slot - 1] == window)
        DocumentWindows[slot - 1] = nullptr;
}

QList<frmNotePad *> DocumentTable::openWindows() const
{
    QList<frmNotePad *> result;
    for (int i = 0; i < DocumentStates.size(); ++i) {
        if (!DocumentStates[i].Closed && DocumentWindows[i])
            result << DocumentWindows[i];
    }
    return result;
}
