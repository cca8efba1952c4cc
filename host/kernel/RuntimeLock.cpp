#include <halvix/host/Prefix.h>
#include <halvix/host/RuntimeLock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace hx {

namespace {

int openLockFile(const std::string& name)
{
    std::filesystem::path path = Prefix::current().runtimePath(name + ".lock");
    if (path.empty())
        return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && !Prefix::runtimeFileIsOurs(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int lockRetrying(int fd, int operation)
{
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return rc;
}

// One try at the exclusive lock, let go at once: true when nobody held it.
bool freeNow(int fd)
{
    if (lockRetrying(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    lockRetrying(fd, LOCK_UN);
    return true;
}

} // namespace

RuntimeLock::RuntimeLock(int fd)
    : m_fd(fd)
{
}

RuntimeLock::~RuntimeLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<RuntimeLock> RuntimeLock::holdShared(const std::string& name)
{
    int fd = openLockFile(name);
    if (fd >= 0 && lockRetrying(fd, LOCK_SH) != 0) {
        ::close(fd);
        fd = -1;
    }
    return std::unique_ptr<RuntimeLock>(new RuntimeLock(fd));
}

bool RuntimeLock::heldNow(const std::string& name)
{
    int fd = openLockFile(name);
    if (fd < 0)
        return false;
    bool held = !freeNow(fd);
    ::close(fd);
    return held;
}

bool RuntimeLock::waitUntilFree(const std::string& name, std::chrono::milliseconds limit)
{
    int fd = openLockFile(name);
    if (fd < 0)
        return true;
    // Holders keep it for moments (a start), and only a waiting command
    // looks: a short poll costs nothing worth a wake-up channel.
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool free = freeNow(fd);
    while (!free && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        free = freeNow(fd);
    }
    ::close(fd);
    return free;
}

} // namespace hx
