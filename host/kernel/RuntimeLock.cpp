#include <halvix/host/Prefix.h>
#include <halvix/host/NamedLockFile.h>
#include <halvix/host/RuntimeLock.h>
#include <halvix/host/Trace.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace hx {

namespace {

std::filesystem::path lockPath(const std::string& name)
{
    return Prefix::current().runtimePath(name + ".lock");
}

// True when nobody holds name now. Whoever finds it free removes it, as
// its last holder would have: nobody is left to need it.
bool freeNow(const std::string& name)
{
    std::filesystem::path path = lockPath(name);
    if (path.empty())
        return true;
    int fd = lockNamedFile(path, LOCK_EX | LOCK_NB, false);
    if (fd < 0)
        return errno != EWOULDBLOCK;
    ::unlink(path.c_str());
    ::close(fd);
    return true;
}

} // namespace

RuntimeLock::RuntimeLock(int fd, std::filesystem::path path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

RuntimeLock::~RuntimeLock()
{
    if (m_fd < 0)
        return;
    // The last holder takes the lock file with it.
    removeIfUnshared(m_fd, m_path);
    ::close(m_fd);
}

std::unique_ptr<RuntimeLock> RuntimeLock::holdShared(const std::string& name)
{
    std::filesystem::path path = lockPath(name);
    int fd = path.empty() ? -1 : lockNamedFile(path, LOCK_SH, true);
    return std::unique_ptr<RuntimeLock>(new RuntimeLock(fd, path));
}

std::unique_ptr<RuntimeLock> RuntimeLock::holdExclusive(const std::string& name, std::chrono::milliseconds limit)
{
    std::filesystem::path path = lockPath(name);
    if (path.empty())
        return std::unique_ptr<RuntimeLock>(new RuntimeLock(-1, path));
    // As waitUntilFree: the others hold it for moments, and only a start
    // waits here.
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool waited = false;
    for (;;) {
        int fd = lockNamedFile(path, LOCK_EX | LOCK_NB, true);
        if (fd >= 0)
            return std::unique_ptr<RuntimeLock>(new RuntimeLock(fd, path));
        if (errno != EWOULDBLOCK)
            return std::unique_ptr<RuntimeLock>(new RuntimeLock(-1, path));
        if (!waited && traceEnabled())
            trace("lock", "wait %s", name.c_str());
        waited = true;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool RuntimeLock::heldNow(const std::string& name)
{
    return !freeNow(name);
}

bool RuntimeLock::waitUntilFree(const std::string& name, std::chrono::milliseconds limit)
{
    // Holders keep it for moments (a start), and only a waiting command
    // looks: a short poll costs nothing worth a wake-up channel.
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool free = freeNow(name);
    if (!free && traceEnabled())
        trace("lock", "wait %s", name.c_str());
    while (!free && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        free = freeNow(name);
    }
    return free;
}

} // namespace hx
