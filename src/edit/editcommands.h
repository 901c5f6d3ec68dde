#pragma once

class frmMDI;
class frmNotePad;

// Clipboard and selection commands on the active document; without one
// they do nothing.
void CutText(frmMDI &mdi);
void CopyText(frmMDI &mdi);
void PasteText(frmMDI &mdi);
// Edit > Delete: the selection, or the one character after the caret.
void DeleteText(frmMDI &mdi);
void SelectAllText(frmMDI &mdi);
// Edit > Time/Date in document.
void InsertTimeDate(frmNotePad &document);
