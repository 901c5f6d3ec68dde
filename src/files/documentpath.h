#pragma once

#include <QString>

// The caption of a document read from or written to path: its full path.
// Where the file system ignores case (Windows) the path is upper-cased as
// the program always did; elsewhere it keeps its own case, because an
// upper-cased path would name another file.
QString captionForPath(const QString &path);
