#pragma once

// What the document table records per slot.
struct DocumentState {
    bool closed = false;  // the slot's window has closed; the slot is free
    bool changed = false; // the text changed since it was last loaded or saved
};
