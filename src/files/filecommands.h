#pragma once

#include <QString>

class frmMDI;
class frmNotePad;

// File > Open: the open dialog, the size check, reading the file.
void OpenWithDialog(frmMDI &mdi);
// The save dialog starting at initial; the empty text when cancelled.
QString AskSaveFileName(frmMDI &mdi, const QString &initial);
// File > Save.
void SaveDocument(frmNotePad &document);
// File > Save As.
void SaveDocumentAs(frmNotePad &document);
// The prompt before a document window closes; false when it must stay open.
bool ConfirmClose(frmNotePad &document);
