#pragma once

#include "documents/documentstate.h"

#include <QList>
#include <QVector>

class frmNotePad;

// The numbered slots of the document windows, 1-based. The table never
// shrinks and grows one slot at a time; a closed slot is handed out again
// before the table grows. The windows are owned by the main window's MDI
// area; the table holds non-owning pointers, which each window clears as it
// goes (clearWindow).
class DocumentTable {
public:
    static constexpr int MaxSlots = 32767;

    // Number of slots.
    int count() const { return int(documentStates.size()); }
    // The lowest closed slot, reopened; else a new slot. 0 when the table is full.
    int allocateDocument();
    // True while at least one slot is open.
    bool anyDocumentOpen() const;
    // Starts the table afresh with exactly one open slot.
    void createFirstSlot();

    DocumentState &state(int slot);
    const DocumentState &state(int slot) const;
    // The live window of slot, or null.
    frmNotePad *window(int slot) const;
    void setWindow(int slot, frmNotePad *window);
    // Forgets window as slot's window; a newer window of a reused slot stays.
    void clearWindow(int slot, const frmNotePad *window);
    // The open slots' windows, in slot order.
    QList<frmNotePad *> openWindows() const;

private:
    QVector<frmNotePad *> documentWindows;
    QVector<DocumentState> documentStates;
};
