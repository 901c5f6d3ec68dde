#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with exactly bytes, or leaves it as it was,
// through the writer the editor shares with its tools (pack/atomicfile.h,
// which says how links, permissions and owners are kept). On failure returns
// false and, when error is given, sets it to the system's description of the
// cause. The only place in the program that opens a file for writing.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
