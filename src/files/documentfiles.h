#pragma once

#include <QString>

class frmMDI;
class frmNotePad;

// Reads the file at path into a new document window, or tells the user why
// it cannot. Returns the new window, or null when none was made.
frmNotePad *LoadDocument(frmMDI &mdi, const QString &path);
// Writes document's text to path and makes path its caption; true on success.
bool WriteDocument(frmNotePad &document, const QString &path);
