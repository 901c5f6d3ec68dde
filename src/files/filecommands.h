#pragma once

#include <QString>
#include <QStringList>

class DocumentHost;
class frmNotePad;

// The file commands, run by the File menus of frmNotePad and frmMDI and by
// the toolbar's Open. They read and write through documentfiles.h and reach
// the main window only as DocumentHost (its file dialog, new windows).

// File > Open: the open dialog with the assembly filter, the 65000-byte
// limit, reading the file into a new window, the recent-files list.
void openWithDialog(DocumentHost &host);
// A recent-file entry was chosen: opens path (no size limit).
void openRecentFile(DocumentHost &host, const QString &path);
// Opens each of paths as File > Open opens the file chosen in its dialog:
// the size limit, the same messages, the recent-files list; a file that a
// window shows already is shown in it instead. For the files named on the
// command line and those dropped on the main window.
void openFiles(DocumentHost &host, const QStringList &paths);
// Shows line (from 1) of the file at path selected in its document window:
// the window already showing the file, or one opened for it (as a recent
// file opens: no size limit). Returns the window, or null when the file
// cannot be opened (the user has been told).
frmNotePad *showLineOfFile(DocumentHost &host, const QString &path, int line);
// The same with nothing selected: the caret stays where it was.
frmNotePad *showFile(DocumentHost &host, const QString &path);
// The document window showing the file at path, however the path is spelt
// (through a link, with "..", the way its caption has it); null when none does.
frmNotePad *windowOfFile(DocumentHost &host, const QString &path);
// The save dialog starting at initial; the empty text when cancelled.
QString askSaveFileName(DocumentHost &host, const QString &initial);
// File > Save: to the document's own file, or through the save dialog while
// it has none. True when the text was written.
bool saveDocument(frmNotePad &document);
// File > Save As: always through the save dialog. True when the text was written.
bool saveDocumentAs(frmNotePad &document);
// The prompt before a document window closes; false when it must stay open:
// the user cancelled, or chose to save and the text was not written.
bool confirmClose(frmNotePad &document);
