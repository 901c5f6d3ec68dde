/*
 * Opens the file with POSIX calls and checks, on the open descriptor, that it is a regular file
 * within the limit. It then reads into a growing buffer until end of file or one byte past the
 * limit. Because the checks use the descriptor and not the path, the file that is read is the one
 * that was checked.
 */
#include "recovery/boundedread.h"

#include <QFile>
#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return qt_error_string(error);
}

} // namespace

bool readBoundedFile(const QString &path, qint64 limit, bool followLinks, QByteArray *bytes, QString *problem)
{
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        *problem = errno == ELOOP && !followLinks ? QObject::tr("It is a symbolic link.") : systemReason(errno);
        return false;
    }
    struct stat info = {};
    bool read = false;
    if (::fstat(fd, &info) != 0) {
        *problem = systemReason(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *problem = QObject::tr("It is not a regular file.");
    } else if (info.st_size > limit) {
        *problem = QObject::tr("It is larger than %1 bytes.").arg(limit);
    } else {
        // The size is only a hint: the file may grow while it is read, so
        // the read stops one byte past the limit whatever the size said.
        QByteArray contents(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qint64 total = 0;
        read = true;
        // The buffer starts one byte over the reported size and doubles when full, never beyond
        // limit + 1; e.g. a size of 100 with limit 1000 gives 101, then 202, 404, 808 and 1001
        // bytes.
        while (total <= limit) {
            if (total == contents.size())
                contents.resize(qsizetype(qMin<qint64>(limit + 1, contents.size() * 2)));
            const ssize_t got = ::read(fd, contents.data() + total, size_t(contents.size() - total));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                *problem = systemReason(errno);
                read = false;
                break;
            }
            if (got == 0)
                break;
            total += got;
        }
        if (read && total > limit) {
            *problem = QObject::tr("It is larger than %1 bytes.").arg(limit);
            read = false;
        }
        if (read) {
            contents.truncate(qsizetype(total));
            *bytes = contents;
        }
    }
    ::close(fd);
    return read;
}
