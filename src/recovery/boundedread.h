#pragma once

#include <QByteArray>
#include <QString>

// Reads the whole of the regular file at path, of at most limit bytes, into
// bytes, without ever waiting on a FIFO or reading an endless device. With
// followLinks false a symbolic link is refused, not followed. False, with
// the reason in problem, when the file is no regular file, is larger than
// limit, or cannot be read.
bool readBoundedFile(const QString &path, qint64 limit, bool followLinks, QByteArray *bytes, QString *problem);
