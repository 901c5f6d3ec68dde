#include "files/documentpath.h"

#include <QDir>
#include <QFileInfo>

QString captionForPath(const QString &path)
{
    // Absolute, so that Save still finds the file after the build has
    // changed the working directory.
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(full).toUpper();
#else
    return full;
#endif
}
