#pragma once

#include <QByteArray>

class DocumentHost;
class frmNotePad;
class QDateTime;
class QLocale;

// The Edit menu of frmNotePad and the toolbar's Cut, Copy and Paste run
// these on the host's active document and the program's clipboard.

// Clipboard and selection commands on the active document, on its bytes, so
// that NUL and lone CR or LF survive a cut and paste; without an active
// document they do nothing.
void cutText(DocumentHost &host);
void copyText(DocumentHost &host);
void pasteText(DocumentHost &host);
// Edit > Delete: the selection, or the one character after the caret; at the
// end of the text with nothing selected it changes nothing.
void deleteText(DocumentHost &host);
void selectAllText(DocumentHost &host);
// Edit > Time/Date: replaces document's selection with generalDate of now.
void insertTimeDate(frmNotePad &document);

// moment in locale's general date form: its short date, a space and its time
// with seconds, as document bytes (Latin-1). A locale whose form needs
// characters beyond Latin-1 keeps its order but gets Latin digits and names.
QByteArray generalDate(const QDateTime &moment, const QLocale &locale);
