/*
 * Adapts the shared atomic writer to Qt: the path goes in the file system's encoding, and a
 * failure's reason comes back as local 8-bit text.
 */
#include "files/safewrite.h"

#include "pack/atomicfile.h"

#include <QFile>

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    std::string message;
    std::string reason;
    if (ti82::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                  reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), message,
                                  &reason))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(reason.c_str());
    return false;
}
