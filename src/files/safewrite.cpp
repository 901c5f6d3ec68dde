#include "files/safewrite.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

#ifdef Q_OS_UNIX
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// QSaveFile refuses an existing file it may not write with words of its
// own; the system's say why (no permission, immutable, read-only disk).
bool refusesWriting(const QByteArray &nativePath, QString *reason)
{
    if (::access(nativePath.constData(), F_OK) != 0 || ::access(nativePath.constData(), W_OK) == 0)
        return false;
    *reason = systemError(errno);
    return true;
}

// The replacement is a new file, owned by whoever saves; give it the old
// file's owner and group so that saving someone else's file as root does not
// take it from them. Only root may give a file away, so for everyone else
// this keeps at most the group, and its failure is no fault.
void keepOwner(const QByteArray &nativePath, int handle)
{
    struct stat old;
    if (::stat(nativePath.constData(), &old) != 0)
        return;
    if (::fchown(handle, old.st_uid, old.st_gid) != 0)
        (void)::fchown(handle, static_cast<uid_t>(-1), old.st_gid);
}
#endif

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
#ifdef Q_OS_UNIX
    const QByteArray nativePath = QFile::encodeName(path);
    QString reason;
    if (refusesWriting(nativePath, &reason))
        return fail(error, reason);
#endif
    // QSaveFile follows a symbolic link to the file it names, writes its
    // temporary file beside that file and copies its permissions.
    QSaveFile file(path);
    // Writing in place when no temporary file can be made would put the old
    // text at risk; report the failure instead.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a failing write reports its own cause at once
    // rather than a flush later with none.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, file.errorString());
#ifdef Q_OS_UNIX
    keepOwner(nativePath, file.handle());
#endif
    // A write may take fewer bytes than it was given (a full disk, a file
    // size limit) without an error; only the next write says why. commit()
    // alone can report success after a short write, so count every byte and
    // throw the temporary file away on the first failure.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            break;
        written += count;
    }
    if (written != bytes.size() || !file.flush()) {
        const QString cause = file.errorString();
        file.cancelWriting();
        return fail(error, cause);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}
