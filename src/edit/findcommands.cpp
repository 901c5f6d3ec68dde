#include "edit/findcommands.h"

void ShowFindDialog(frmNotePad &) {}
void FindNext(frmNotePad &) {}
void FindText(frmMDI &) {}
