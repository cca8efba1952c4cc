#include "ShareTable.h"

#include "ErrnoMap.h"

#include <halvix/host/Prefix.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace hx {

namespace {

// Byte i conflicts with byte Opposite[i]: reads with denies read, writes
// with denies write.
constexpr int Opposite[4] = { 2, 3, 0, 1 };

int shareDirFd()
{
    static int fd = [] {
        auto dir = Prefix::current().runtimeSubdir("share");
        int opened = dir.empty() ? -1 : ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            std::fprintf(stderr, "halvix: no usable runtime directory; share modes hold within this process only\n");
        return opened;
    }();
    return fd;
}

// Calls fn(start, length) for each run of set bits of a four-bit mask.
template <typename Fn> bool forEachRun(unsigned mask, Fn fn)
{
    for (int i = 0; i < 4;) {
        if (!(mask & (1u << i))) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 4 && (mask & (1u << i)))
            ++i;
        if (!fn(start, i - start))
            return false;
    }
    return true;
}

bool heldElsewhere(int fd, unsigned mask)
{
    return !forEachRun(mask, [fd](int start, int length) {
        struct flock query { };
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        query.l_start = start;
        query.l_len = length;
        // A failed query cannot tell: refuse rather than break someone's deny.
        return ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type == F_UNLCK;
    });
}

bool setLocks(int fd, unsigned mask, short type)
{
    return forEachRun(mask, [fd, type](int start, int length) {
        struct flock lock { };
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    });
}

// Byte 4 of the lock file, held exclusively while one open looks at the
// others' bytes and takes its own. It is held for moments only, and the
// kernel drops it with a process that dies holding it.
class CheckGuard {
public:
    explicit CheckGuard(int fd)
        : m_fd(fd)
    {
        set(F_WRLCK);
    }
    ~CheckGuard() { set(F_UNLCK); }
    CheckGuard(const CheckGuard&) = delete;
    CheckGuard& operator=(const CheckGuard&) = delete;

private:
    void set(short type)
    {
        struct flock lock { };
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 4;
        lock.l_len = 1;
        while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) { }
    }
    int m_fd;
};

} // namespace

ShareTable& ShareTable::instance()
{
    static ShareTable* table = [] {
        auto* made = new ShareTable();
        ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
        return made;
    }();
    return *table;
}

void ShareTable::beforeFork()
{
    instance().m_mutex.lock();
}

void ShareTable::afterForkInParent()
{
    instance().m_mutex.unlock();
}

void ShareTable::afterForkInChild()
{
    ShareTable& table = instance();
    // Closing the child's copies leaves the parent's locks alone: they
    // belong to the descriptions, which the parent still holds.
    for (auto& [key, entry] : table.m_entries) {
        if (entry.fd >= 0)
            ::close(entry.fd);
    }
    table.m_entries.clear();
    table.m_idle.clear();
    table.m_mutex.unlock();
}

std::array<bool, 4> ShareTable::wanted(const ShareRequest& request)
{
    return { request.read, request.write, request.denyRead, request.denyWrite };
}

ShareTable::Entry* ShareTable::entryFor(const Key& key, APIRET* rc)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        if (it->second.idle) {
            m_idle.erase(it->second.idlePosition);
            it->second.idle = false;
        }
        return &it->second;
    }
    Entry entry;
    if (int dirFd = shareDirFd(); dirFd >= 0) {
        char name[64];
        std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(key.first),
            static_cast<unsigned long long>(key.second));
        entry.fd = ::openat(dirFd, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (entry.fd < 0) {
            *rc = apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
    }
    return &m_entries.emplace(key, entry).first->second;
}

void ShareTable::parkIfUnused(const Key& key, Entry& entry)
{
    for (int count : entry.counts) {
        if (count)
            return;
    }
    entry.idle = true;
    entry.idlePosition = m_idle.insert(m_idle.end(), key);
    while (m_idle.size() > MaxIdle) {
        auto oldest = m_entries.find(m_idle.front());
        m_idle.pop_front();
        if (oldest == m_entries.end())
            continue;
        if (oldest->second.fd >= 0)
            ::close(oldest->second.fd);
        m_entries.erase(oldest);
    }
}

APIRET ShareTable::acquire(dev_t dev, ino_t ino, const ShareRequest& request)
{
    Key key { dev, ino };
    std::array<bool, 4> want = wanted(request);
    std::lock_guard lock(m_mutex);
    APIRET rc = NO_ERROR;
    Entry* entry = entryFor(key, &rc);
    if (!entry)
        return rc;
    unsigned take = 0; // bytes this process does not hold yet
    unsigned conflict = 0; // bytes that no other open may hold
    for (int i = 0; i < 4; ++i) {
        if (!want[i])
            continue;
        if (entry->counts[Opposite[i]] > 0) {
            parkIfUnused(key, *entry);
            return ERROR_SHARING_VIOLATION;
        }
        conflict |= 1u << Opposite[i];
        if (entry->counts[i] == 0)
            take |= 1u << i;
    }
    if (entry->fd >= 0) {
        // Look, then take, with the file's guard byte held: the checks of
        // two processes that race with conflicting opens come one after the
        // other, so exactly one of them is let in.
        CheckGuard guard(entry->fd);
        if (heldElsewhere(entry->fd, conflict)) {
            parkIfUnused(key, *entry);
            return ERROR_SHARING_VIOLATION;
        }
        if (!setLocks(entry->fd, take, F_RDLCK)) {
            rc = apiretFromErrno(errno, ERROR_ACCESS_DENIED);
            setLocks(entry->fd, take, F_UNLCK);
            parkIfUnused(key, *entry);
            return rc;
        }
    }
    for (int i = 0; i < 4; ++i)
        entry->counts[i] += want[i] ? 1 : 0;
    return NO_ERROR;
}

void ShareTable::release(dev_t dev, ino_t ino, const ShareRequest& request)
{
    Key key { dev, ino };
    std::array<bool, 4> want = wanted(request);
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.idle)
        return;
    Entry& entry = it->second;
    unsigned freed = 0;
    for (int i = 0; i < 4; ++i) {
        if (want[i] && entry.counts[i] > 0 && --entry.counts[i] == 0)
            freed |= 1u << i;
    }
    if (entry.fd >= 0)
        setLocks(entry.fd, freed, F_UNLCK);
    parkIfUnused(key, entry);
}

} // namespace hx
