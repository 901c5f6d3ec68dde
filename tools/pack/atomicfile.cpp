#include "atomicfile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ti82 {

namespace {

// What went wrong: `cause` after the path the caller named ("is a folder",
// "cannot create a file in its folder: Permission denied"), and `reason`,
// the why alone as the system says it or, where no call failed, in our words.
struct Failure {
    std::string cause;
    std::string reason;
};

Failure systemFailure(const std::string &step, int code)
{
    const std::string why = std::strerror(code);
    return {step.empty() ? why : step + ": " + why, why};
}

Failure notAPlainFile()
{
    return {"is not a plain file (a device, a pipe or a socket)", "It is not a plain file."};
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to path replaces: path itself, or the file its chain of
// symbolic links ends at, which need not exist yet.
bool followLinks(std::string path, std::string &target, Failure &failure)
{
    // As many links as the system itself follows before giving up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = path;
            return true;
        }
        char named[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), named, sizeof named);
        if (length < 0 || size_t(length) >= sizeof named) {
            failure = systemFailure("cannot read the link " + path, length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string next(named, size_t(length));
        path = next.front() == '/' ? next : folderOf(path) + next;
    }
    failure = systemFailure("", ELOOP);
    return false;
}

std::string randomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator(std::random_device{}() ^ uint64_t(::getpid())
                                           ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string suffix(6, 'X');
    for (char &c : suffix)
        c = letters[generator() % (sizeof letters - 1)];
    return suffix;
}

// A new file beside target, opened for writing. The kernel applies the
// umask to mode: reading the umask would mean changing it, for every
// thread of the process at once.
int createTemporary(const std::string &target, mode_t mode, std::string &temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + "." + randomSuffix();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The replacement is a new file, owned by whoever writes; give it the old
// file's owner and group so that saving someone else's file as root does not
// take it from them, then the old file's permissions (a change of owner
// clears the set-id bits). Only root may give a file away, so for everyone
// else this keeps at most the group, and its failure is no fault.
// A file system without owners or modes (FAT) refuses both with EPERM or
// ENOTSUP: there the new file has the modes every file has on it, as the old
// one had, and the refusal is no fault either.
bool keepOwnerAndPermissions(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0 || errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP;
}

bool writeAll(int fd, const uint8_t *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write may take fewer bytes than it was given (a full disk, a
            // file size limit) without an error; the next one says why.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// So that the rename, not only the bytes, survives a power cut. The file is
// already replaced: a failure here changes nothing the caller could act on.
void syncFolder(const std::string &target)
{
    const std::string folder = folderOf(target);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// The file a write to path replaces, when it may be replaced: not a folder,
// a device or a pipe (renaming over those would take them away, not write to
// them), and not a file the user may not write, even where its folder could
// be written.
bool checkTarget(const std::string &path, std::string &target, bool &exists, struct stat &old, Failure &failure)
{
    if (!followLinks(path, target, failure))
        return false;
    exists = ::stat(target.c_str(), &old) == 0;
    if (!exists)
        return true;
    if (S_ISDIR(old.st_mode)) {
        failure = {"is a folder", std::strerror(EISDIR)};
        return false;
    }
    if (!S_ISREG(old.st_mode)) {
        failure = notAPlainFile();
        return false;
    }
    if (::access(target.c_str(), W_OK) != 0) {
        failure = systemFailure("", errno);
        return false;
    }
    return true;
}

// Unless a step already failed (ok false): writes the bytes, cuts the file
// there when asked, and flushes them to disk. Closes fd in every case.
bool finish(int fd, bool ok, const uint8_t *data, size_t size, bool cut, Failure &failure)
{
    if (ok && (!writeAll(fd, data, size) || (cut && ::ftruncate(fd, off_t(size)) != 0) || ::fdatasync(fd) != 0)) {
        failure = systemFailure("", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        failure = systemFailure("", errno);
        ok = false;
    }
    return ok;
}

// Writes the bytes over the file itself, for a file the user may write in a
// folder where no new file may be made. Room for the new length is taken
// before a byte changes, so a full disk leaves the old text whole; past that,
// every write is checked and a failure is reported, as QSaveFile's direct
// write does.
bool writeInPlace(const std::string &target, const struct stat &old, const uint8_t *data, size_t size, Failure &failure)
{
    // What was checked may have been swapped since for a link, a pipe or a
    // device: none of them is opened or written.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = systemFailure("", errno);
        return false;
    }
    struct stat now;
    bool ok = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
    if (!ok)
        failure = notAPlainFile();
    if (ok && size > size_t(old.st_size)) {
        // A file system that cannot reserve room is written all the same.
        const int code = ::posix_fallocate(fd, 0, off_t(size));
        if (code != 0 && code != EOPNOTSUPP && code != ENOSYS && code != EINVAL) {
            failure = systemFailure("", code);
            // The old length again, should the attempt have grown the file.
            (void)::ftruncate(fd, old.st_size);
            ok = false;
        }
    }
    return finish(fd, ok, data, size, true, failure);
}

bool replace(const std::string &path, const uint8_t *data, size_t size, Failure &failure)
{
    std::string target;
    bool exists = false;
    struct stat old;
    if (!checkTarget(path, target, exists, old, failure))
        return false;

    std::string temp;
    const int fd = createTemporary(target, exists ? 0600 : 0666, temp);
    if (fd < 0) {
        // Only a folder the user may not write is written around, and only
        // for a file in it the user may write (checked above).
        if (errno == EACCES && exists)
            return writeInPlace(target, old, data, size, failure);
        failure = systemFailure(exists ? "cannot create a file in its folder" : "", errno);
        return false;
    }
    bool ok = true;
    if (exists && !keepOwnerAndPermissions(fd, old)) {
        failure = systemFailure("cannot set the permissions", errno);
        ok = false;
    }
    ok = finish(fd, ok, data, size, false, failure);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = systemFailure("cannot replace it", errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(target);
    return true;
}

} // namespace

bool writeFileAtomically(const std::string &path, const uint8_t *data, size_t size, std::string &error,
                         std::string *reason)
{
    Failure failure;
    if (replace(path, data, size, failure))
        return true;
    error = path + ": " + failure.cause;
    if (reason)
        *reason = failure.reason;
    return false;
}

bool writeFileAtomically(const std::string &path, const std::string &bytes, std::string &error)
{
    return writeFileAtomically(path, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), error);
}

bool canWriteFile(const std::string &path, std::string &error)
{
    std::string target;
    bool exists = false;
    struct stat old;
    Failure failure;
    if (!checkTarget(path, target, exists, old, failure)) {
        error = path + ": " + failure.cause;
        return false;
    }
    if (exists)
        return true;
    const std::string folder = folderOf(target);
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool canWriteFiles(const std::vector<std::string> &paths, std::string &error)
{
    for (const std::string &path : paths)
        if (!path.empty() && !canWriteFile(path, error))
            return false;
    return true;
}

} // namespace ti82
