#include "atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ti82 {

namespace {

bool failWith(const std::string &what, int err, std::string &error)
{
    error = what + ": " + std::strerror(err);
    return false;
}

} // namespace

bool writeFileAtomically(const std::string &path, const uint8_t *data, size_t size, std::string &error)
{
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return failWith("cannot create a temporary file beside " + path, errno, error);

    // mkstemp makes the file private; give it the permissions a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int err = 0;
    std::string what;
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        err = errno;
        what = "cannot set the permissions of " + temp;
    }
    size_t done = 0;
    while (!err && done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            what = "cannot write " + temp;
        } else {
            done += size_t(n);
        }
    }
    if (!err && ::fdatasync(fd) != 0) {
        err = errno;
        what = "cannot flush " + temp;
    }
    if (::close(fd) != 0 && !err) {
        err = errno;
        what = "cannot close " + temp;
    }
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        what = "cannot rename " + temp + " to " + path;
    }
    if (err) {
        ::unlink(temp.c_str());
        return failWith(what, err, error);
    }
    return true;
}

} // namespace ti82
