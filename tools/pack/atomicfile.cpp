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

// What went wrong, as the system says it or, where no call failed, in our words.
struct Failure {
    std::string what;
    std::string reason;
};

Failure systemFailure(const std::string &what, int code)
{
    return {what, std::strerror(code)};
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
    failure = systemFailure("cannot follow the links from " + path, ELOOP);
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
bool keepOwnerAndPermissions(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0;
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

bool replace(const std::string &path, const uint8_t *data, size_t size, Failure &failure)
{
    std::string target;
    if (!followLinks(path, target, failure))
        return false;

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            failure = systemFailure("cannot write " + target, EISDIR);
            return false;
        }
        // Renaming over a device or a pipe would take it away, not write to it.
        if (!S_ISREG(old.st_mode)) {
            failure = {"cannot write " + target, "It is not a plain file."};
            return false;
        }
        // A file the user may not write is not replaced because its folder
        // could be written.
        if (::access(target.c_str(), W_OK) != 0) {
            failure = systemFailure("cannot write " + target, errno);
            return false;
        }
    }

    std::string temp;
    const int fd = createTemporary(target, exists ? 0600 : 0666, temp);
    if (fd < 0) {
        failure = systemFailure("cannot create a temporary file beside " + target, errno);
        return false;
    }
    bool ok = true;
    if (exists && !keepOwnerAndPermissions(fd, old)) {
        failure = systemFailure("cannot set the permissions of " + temp, errno);
        ok = false;
    }
    if (ok && !writeAll(fd, data, size)) {
        failure = systemFailure("cannot write " + temp, errno);
        ok = false;
    }
    if (ok && ::fdatasync(fd) != 0) {
        failure = systemFailure("cannot flush " + temp, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        failure = systemFailure("cannot close " + temp, errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = systemFailure("cannot rename " + temp + " to " + target, errno);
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
    error = failure.what + ": " + failure.reason;
    if (reason)
        *reason = failure.reason;
    return false;
}

} // namespace ti82
