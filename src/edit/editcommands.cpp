#include "edit/editcommands.h"

void CutText(frmMDI &) {}
void CopyText(frmMDI &) {}
void PasteText(frmMDI &) {}
void DeleteText(frmMDI &) {}
void SelectAllText(frmMDI &) {}
void InsertTimeDate(frmNotePad &) {}
