#include <halvix/host/NamedLockFile.h>

#include <halvix/host/Prefix.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hx {

namespace {

int flockRetrying(int fd, int operation)
{
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return rc;
}

// True when the name leads to the open file (not a newer one, not none).
bool nameLeadsTo(int fd, const std::filesystem::path& path)
{
    struct stat held {
    }, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

} // namespace

int lockNamedFile(const std::filesystem::path& path, int operation, bool create)
{
    // Each retry follows a removal by a holder that left: a handful is
    // already an unusual race.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
        int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0)
            return -1;
        if (!Prefix::runtimeFileIsOurs(fd, path)) {
            ::close(fd);
            errno = EACCES;
            return -1;
        }
        if (flockRetrying(fd, operation) != 0) {
            int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (nameLeadsTo(fd, path))
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void removeIfUnshared(int fd, const std::filesystem::path& path)
{
    if (fd < 0 || flockRetrying(fd, LOCK_EX | LOCK_NB) != 0)
        return;
    if (nameLeadsTo(fd, path))
        ::unlink(path.c_str());
}

} // namespace hx
