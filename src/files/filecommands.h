#pragma once

#include <QString>
#include <QStringList>

class frmMDI;
class frmNotePad;

// File > Open: the open dialog with the assembly filter, the 65000-byte
// limit, reading the file into a new window, the recent-files list.
void OpenWithDialog(frmMDI &mdi);
// Opens each of paths as File > Open opens the file chosen in its dialog:
// the size limit, the same messages, the recent-files list. For the files
// named on the command line and those dropped on the main window.
void OpenFiles(frmMDI &mdi, const QStringList &paths);
// The save dialog starting at initial; the empty text when cancelled.
QString AskSaveFileName(frmMDI &mdi, const QString &initial);
// File > Save: to the document's own file, or through the save dialog while
// it has none. True when the text was written.
bool SaveDocument(frmNotePad &document);
// File > Save As: always through the save dialog. True when the text was written.
bool SaveDocumentAs(frmNotePad &document);
// The prompt before a document window closes; false when it must stay open:
// the user cancelled, or chose to save and the text was not written.
bool ConfirmClose(frmNotePad &document);
