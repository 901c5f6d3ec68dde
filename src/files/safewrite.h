#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with exactly bytes, or leaves it as it was.
// The bytes go to a temporary file beside the target, which is renamed over
// the target only when every byte is on disk. An existing file keeps its
// permissions (and, where the system allows, its owner and group); a
// symbolic link keeps pointing at the file it names, and that file is
// replaced. On failure returns false and, when error is given, sets it to
// the system's description of the cause. The only place in the program
// that opens a file for writing.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
