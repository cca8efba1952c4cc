#include "ShareLock.h"

#include "ErrnoMap.h"

#include <halvix/files.h>
#include <halvix/host/Prefix.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace hx {

namespace {

enum Byte : off_t { Reads = 0, Writes = 1, DeniesRead = 2, DeniesWrite = 3 };

int shareDirFd()
{
    static int fd = [] {
        auto dir = Prefix::current().runtimeSubdir("share");
        int opened = dir.empty() ? -1 : ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            std::fprintf(stderr, "halvix: no usable runtime directory; share modes are not enforced\n");
        return opened;
    }();
    return fd;
}

bool heldByOthers(int fd, off_t byte)
{
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = byte;
    query.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &query) != 0)
        return true; // cannot tell: refuse rather than break a deny
    return query.l_type != F_UNLCK;
}

bool hold(int fd, off_t byte)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

class FlockGuard {
public:
    explicit FlockGuard(int fd)
        : m_fd(fd)
    {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FlockGuard() { ::flock(m_fd, LOCK_UN); }
    FlockGuard(const FlockGuard&) = delete;
    FlockGuard& operator=(const FlockGuard&) = delete;

private:
    int m_fd;
};

} // namespace

ShareRequest ShareLock::fromOpenMode(ULONG openMode)
{
    ShareRequest request;
    ULONG access = openMode & 0x7;
    request.read = access == OPEN_ACCESS_READONLY || access == OPEN_ACCESS_READWRITE;
    request.write = access == OPEN_ACCESS_WRITEONLY || access == OPEN_ACCESS_READWRITE;
    switch (openMode & 0x70) {
    case OPEN_SHARE_DENYREADWRITE:
        request.denyRead = request.denyWrite = true;
        break;
    case OPEN_SHARE_DENYWRITE:
        request.denyWrite = true;
        break;
    case OPEN_SHARE_DENYREAD:
        request.denyRead = true;
        break;
    default:
        break;
    }
    return request;
}

std::unique_ptr<ShareLock> ShareLock::acquire(dev_t dev, ino_t ino, const ShareRequest& request, APIRET* rc)
{
    *rc = NO_ERROR;
    int dirFd = shareDirFd();
    if (dirFd < 0)
        return std::unique_ptr<ShareLock>(new ShareLock(-1));
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(dev),
        static_cast<unsigned long long>(ino));
    int fd = ::openat(dirFd, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *rc = apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<ShareLock> lock(new ShareLock(fd));
    FlockGuard guard(fd);
    bool conflict = (request.read && heldByOthers(fd, DeniesRead))
        || (request.write && heldByOthers(fd, DeniesWrite))
        || (request.denyRead && heldByOthers(fd, Reads))
        || (request.denyWrite && heldByOthers(fd, Writes));
    if (conflict) {
        *rc = ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    bool held = (!request.read || hold(fd, Reads))
        && (!request.write || hold(fd, Writes))
        && (!request.denyRead || hold(fd, DeniesRead))
        && (!request.denyWrite || hold(fd, DeniesWrite));
    if (!held) {
        *rc = apiretFromErrno(errno, ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return lock;
}

ShareLock::~ShareLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace hx
