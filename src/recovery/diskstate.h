#pragma once

#include <QByteArray>
#include <QString>

// What a document's file held on disk when the document's text last matched
// it (when it was read or saved), so that a later look tells whether
// someone changed the file since.
class DiskState {
public:
    // Unknown: an untitled document, or the recovery file of an older editor.
    qint64 size = -1;
    // The file's modification time then, in milliseconds since 1970 (UTC).
    qint64 modified = 0;
    // SHA-256 of its bytes, in hex.
    QByteArray sha256;

    bool isKnown() const { return size >= 0; }
    // The state of the file at path, which holds bytes now.
    static DiskState of(const QString &path, const QByteArray &bytes);
    // True when the file at path holds the same bytes as it did then (a
    // file only touched since still does).
    bool stillHolds(const QString &path) const;
    // The hash this state keeps of bytes.
    static QByteArray hashOf(const QByteArray &bytes);
};
