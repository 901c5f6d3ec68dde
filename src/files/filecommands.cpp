#include "files/filecommands.h"

void OpenWithDialog(frmMDI &) {}

QString AskSaveFileName(frmMDI &, const QString &)
{
    return {};
}

void SaveDocument(frmNotePad &) {}

void SaveDocumentAs(frmNotePad &) {}

bool ConfirmClose(frmNotePad &)
{
    return true;
}
