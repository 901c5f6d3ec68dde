#pragma once

class frmMDI;
class frmNotePad;

// Search > Find: the find dialog, modal, for document.
void ShowFindDialog(frmNotePad &document);
// Search > Find Next (F3).
void FindNext(frmNotePad &document);
// One search step on the active document with the current search state.
void FindText(frmMDI &mdi);
