/*
 * Keeps one DocumentState and one window pointer per slot in two vectors that always grow
 * together, so slot - 1 indexes both.
 */
#include "documents/documenttable.h"

int DocumentTable::allocateDocument()
{
    // Reuses the lowest closed slot first: with slots 2 and 4 of 4 closed, slot 2 is reopened and
    // 2 is returned.
    for (int i = 0; i < documentStates.size(); ++i) {
        if (documentStates[i].closed) {
            documentStates[i].closed = false;
            return i + 1;
        }
    }
    // When the table is full and no slot is closed, it returns 0, which no slot uses.
    if (documentStates.size() >= MaxSlots)
        return 0;
    documentStates.append(DocumentState{});
    documentWindows.append(nullptr);
    // The new size is the new slot's number: 4 slots become 5, and 5 is returned.
    return int(documentStates.size());
}

bool DocumentTable::anyDocumentOpen() const
{
    for (const DocumentState &state : documentStates) {
        if (!state.closed)
            return true;
    }
    return false;
}

void DocumentTable::createFirstSlot()
{
    documentStates = {DocumentState{}};
    documentWindows = {nullptr};
}

DocumentState &DocumentTable::state(int slot)
{
    return documentStates[slot - 1];
}

const DocumentState &DocumentTable::state(int slot) const
{
    return documentStates[slot - 1];
}

frmNotePad *DocumentTable::window(int slot) const
{
    // value() gives null for a slot out of range.
    return documentWindows.value(slot - 1);
}

void DocumentTable::setWindow(int slot, frmNotePad *window)
{
    documentWindows[slot - 1] = window;
}

void DocumentTable::clearWindow(int slot, const frmNotePad *window)
{
    // Nulls the slot only when its pointer is still this window.
    if (slot >= 1 && slot <= documentWindows.size() && documentWindows[slot - 1] == window)
        documentWindows[slot - 1] = nullptr;
}

QList<frmNotePad *> DocumentTable::openWindows() const
{
    QList<frmNotePad *> result;
    for (int i = 0; i < documentStates.size(); ++i) {
        if (!documentStates[i].closed && documentWindows[i])
            result << documentWindows[i];
    }
    return result;
}
