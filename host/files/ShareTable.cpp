/*
 * Counts, per file, how many handles of this process hold each kind of share, and changes the
 * locks on the lock file only when a count leaves or reaches zero. acquire() finds or makes the
 * entry, checks the counts, then takes the locks, and raises the counts last; release() lowers
 * them, settles the locks and parks an entry that nobody uses. One mutex guards the entries and
 * the idle list, and is held across fork().
 */
#include "ShareTable.h"
#include <halvix/host/WarningText.h>

#include "ErrnoMap.h"
#include "ShareBytes.h"
#include "ShareLockFile.h"

#include <halvix/host/Prefix.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace hx {

namespace {

// Kinds of share: 0 reads, 1 writes, 2 denies read, 3 denies write; kind i
// conflicts with kind Opposite[i].
constexpr int Opposite[4] = { 2, 3, 0, 1 };

int shareDirFd()
{
    // Opened once for the process. A failure is remembered as well, so the warning appears a
    // single time and later entries do without a descriptor.
    static int fd = [] {
        auto dir = Prefix::current().runtimeSubdir("share");
        int opened = dir.empty() ? -1 : ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            std::fprintf(stderr, "%s: no usable runtime directory; share modes hold within this process only\n",
                hx::programName());
        return opened;
    }();
    return fd;
}

// Bit i is set when kind i has a holder: counts {2, 0, 1, 0} give 1 | 4 = 5.
unsigned heldMask(const std::array<int, 4>& counts)
{
    unsigned mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= counts[i] > 0 ? 1u << i : 0u;
    return mask;
}

} // namespace

ShareTable& ShareTable::instance()
{
    // Never deleted, because the fork and exit handlers, and handles destroyed late in the exit,
    // still reach it.
    static ShareTable* table = [] {
        auto* made = new ShareTable();
        made->m_pid = ::getpid();
        ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
        std::atexit(atExit);
        return made;
    }();
    return *table;
}

void ShareTable::beforeFork()
{
    // Held across the fork so that the child does not inherit a table that another thread was
    // halfway through changing. Parent and child each unlock their own copy.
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
        // A plain close is needed: ShareLockFile::close() would try to make the presence lock
        // exclusive on the description shared with the parent, and could then remove a name the
        // parent still uses.
        if (entry.fd >= 0)
            ::close(entry.fd);
    }
    table.m_entries.clear();
    table.m_idle.clear();
    // Deny bytes are placed by pid, so the child must not go on with the parent's.
    table.m_pid = ::getpid();
    table.m_mutex.unlock();
}

void ShareTable::atExit()
{
    ShareTable& table = instance();
    std::lock_guard lock(table.m_mutex);
    // The handles still open lose their shares a little before the process
    // is gone, which no other process can tell apart.
    for (auto& [key, entry] : table.m_entries) {
        if (entry.fd >= 0)
            ShareLockFile::close(shareDirFd(), key.first, key.second, entry.fd);
    }
    table.m_entries.clear();
    table.m_idle.clear();
}

std::array<bool, 4> ShareTable::wanted(const ShareRequest& request)
{
    return { request.read, request.write, request.denyRead, request.denyWrite };
}

ShareTable::Entry* ShareTable::entryFor(const Key& key, APIRET* rc)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // An entry that comes back into use must leave the idle list, or closeIdleBeyond() could
        // close its descriptor under a live handle.
        if (it->second.idle) {
            m_idle.erase(it->second.idlePosition);
            it->second.idle = false;
        }
        return &it->second;
    }
    Entry entry;
    if (int dirFd = shareDirFd(); dirFd >= 0) {
        entry.fd = ShareLockFile::open(dirFd, key.first, key.second);
        // Out of descriptors: give up all the idle ones and try once more, but only if that really
        // closed something.
        if (entry.fd < 0 && errno == EMFILE && closeIdleBeyond(0) > 0)
            entry.fd = ShareLockFile::open(dirFd, key.first, key.second);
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
    // The newest goes to the back and the front is closed first, so the trimming below does not
    // reach this entry, whose descriptor a guard in acquire() may still be using.
    entry.idlePosition = m_idle.insert(m_idle.end(), key);
    closeIdleBeyond(MaxIdle);
}

size_t ShareTable::closeIdleBeyond(size_t keep)
{
    size_t closed = 0;
    while (m_idle.size() > keep) {
        auto oldest = m_entries.find(m_idle.front());
        m_idle.pop_front();
        if (oldest == m_entries.end())
            continue;
        if (oldest->second.fd >= 0) {
            ShareLockFile::close(shareDirFd(), oldest->first.first, oldest->first.second, oldest->second.fd);
            // Counts descriptors rather than entries, since an entry without one frees nothing for
            // a caller that ran out.
            ++closed;
        }
        m_entries.erase(oldest);
    }
    return closed;
}

bool ShareTable::dropIdle()
{
    std::lock_guard lock(m_mutex);
    return closeIdleBeyond(0) > 0;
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
    unsigned take = 0; // kinds this process does not hold yet
    for (int i = 0; i < 4; ++i) {
        if (!want[i])
            continue;
        // Only shares granted earlier are compared, so a request that both reads and denies
        // reading does not conflict with itself.
        if (entry->counts[Opposite[i]] > 0) {
            parkIfUnused(key, *entry);
            return ERROR_SHARING_VIOLATION;
        }
        // A kind that another handle of the process already holds is locked already and needs no
        // new lock.
        if (entry->counts[i] == 0)
            take |= 1u << i;
    }
    if (entry->fd >= 0 && take) {
        // One lock looks and takes at once; several are taken under the
        // guard, so that two racing opens that conflict are not both
        // turned away by each other's first lock.
        ShareBytes::Guard guard(ShareBytes::lockCount(take) > 1 ? entry->fd : -1);
        unsigned taken = 0;
        if (!ShareBytes::take(entry->fd, m_pid, take, &taken)) {
            // Saved first, because the unlocking in settle() may change errno.
            int const error = errno;
            // The counts are not raised yet, so they still name exactly what must stay locked;
            // whatever take() got on top is given back.
            ShareBytes::settle(entry->fd, m_pid, heldMask(entry->counts) | taken, heldMask(entry->counts));
            parkIfUnused(key, *entry);
            return error == EAGAIN || error == EACCES ? ERROR_SHARING_VIOLATION
                                                      : apiretFromErrno(error, ERROR_ACCESS_DENIED);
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
    // The entry can be gone when a handle outlives atExit() or was inherited through fork(). An
    // idle one is in the list already and must not be parked twice.
    if (it == m_entries.end() || it->second.idle)
        return;
    Entry& entry = it->second;
    unsigned const had = heldMask(entry.counts);
    for (int i = 0; i < 4; ++i) {
        if (want[i] && entry.counts[i] > 0)
            --entry.counts[i];
    }
    // With two readers the first release leaves the mask at 1 before and after, and settle() makes
    // no lock call; the second takes it to 0 and unlocks the read region.
    if (entry.fd >= 0)
        ShareBytes::settle(entry.fd, m_pid, had, heldMask(entry.counts));
    parkIfUnused(key, entry);
}

} // namespace hx
