#include "ShareLockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace hx {

ShareLockFile::Name ShareLockFile::nameOf(dev_t dev, ino_t ino)
{
    Name name {};
    std::snprintf(name.text, sizeof name.text, "%llx-%llx", static_cast<unsigned long long>(dev),
        static_cast<unsigned long long>(ino));
    return name;
}

bool ShareLockFile::setPresence(int fd, short type, bool wait)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = PresenceByte;
    lock.l_len = 1;
    int result = 0;
    while ((result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && wait && errno == EINTR) { }
    return result == 0;
}

int ShareLockFile::open(int dirFd, dev_t dev, ino_t ino)
{
    Name const name = nameOf(dev, ino);
    // A remover holds the presence byte for moments only, between finding
    // it free and removing the name: a loser waits, then finds the name
    // gone or leading elsewhere and opens again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::openat(dirFd, name.text, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        struct stat held {
        }, named {};
        bool const same = setPresence(fd, F_RDLCK, true) && ::fstat(fd, &held) == 0
            && ::fstatat(dirFd, name.text, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino;
        if (same)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void ShareLockFile::close(int dirFd, dev_t dev, ino_t ino, int fd)
{
    if (setPresence(fd, F_WRLCK, false)) {
        Name const name = nameOf(dev, ino);
        ::unlinkat(dirFd, name.text, 0);
    }
    ::close(fd);
}

} // namespace hx
