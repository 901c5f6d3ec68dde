#pragma once

// What the document table records per slot.
struct DocumentState {
    bool Closed = false;  // the slot's window has closed; the slot is free
    bool Changed = false; // the text changed since it was last loaded or saved
};
