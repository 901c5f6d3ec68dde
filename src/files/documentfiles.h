#pragma once

#include <QString>

class DocumentHost;
class EditorState;
class frmNotePad;

// Reads the whole file at path, bytes as they are, into a new document
// window captioned with the path. When the file cannot be read the user is
// told and no window is made and no slot taken. Returns the new window, or
// null when none was made.
frmNotePad *loadDocument(DocumentHost &host, const QString &path);
// Writes document's text to path, replacing the file only when every byte
// is written. On success the caption becomes path and the document counts
// as unchanged; on failure the user is told why, and the file, caption and
// changed mark stay as they were. True on success.
bool writeDocument(frmNotePad &document, const QString &path);
// Tells the user that path names no file that can be opened.
void reportCantOpen(EditorState &state, const QString &path);
