/*
 * Records a file's size, modification time and SHA-256 hex hash. It later compares a file by size
 * first and then by rereading and hashing its bytes; the time takes no part in the comparison.
 */
#include "recovery/diskstate.h"

#include "recovery/boundedread.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

QByteArray DiskState::hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

DiskState DiskState::of(const QString &path, const QByteArray &bytes)
{
    DiskState state;
    state.size = bytes.size();
    state.modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    state.sha256 = hashOf(bytes);
    return state;
}

bool DiskState::stillHolds(const QString &path) const
{
    if (!isKnown())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != size)
        return false;
    // The same size: only the bytes tell, whatever the time says.
    QByteArray bytes;
    QString problem;
    // Reading at most size bytes refuses a file that grew after the size check.
    return readBoundedFile(path, size, true, &bytes, &problem) && hashOf(bytes) == sha256;
}
