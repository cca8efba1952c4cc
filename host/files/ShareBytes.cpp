/*
 * Turns masks of share kinds into open-file-description locks on byte ranges of a lock file.
 * take() adds locks until one is refused and reports what it got; the caller passes that mask to
 * settle() to undo it. Apart from a guard's descriptor no state is kept here: what the process
 * holds travels in the masks.
 */
#include "ShareBytes.h"

#include "ShareLockFile.h"

#include <fcntl.h>

#include <cerrno>

namespace hx {

namespace {

constexpr off_t Span = ShareLockFile::Span;

} // namespace

bool ShareBytes::setLock(int fd, short type, off_t start, off_t length)
{
    // The zeroed struct matters: the F_OFD_ commands require l_pid to be 0.
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

ShareBytes::Guard::Guard(int fd)
    : m_fd(fd)
{
    if (m_fd >= 0)
        set(F_WRLCK);
}

ShareBytes::Guard::~Guard()
{
    if (m_fd >= 0)
        set(F_UNLCK);
}

void ShareBytes::Guard::set(short type)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = ShareLockFile::GuardByte;
    lock.l_len = 1;
    while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) { }
}

// Kinds 7 (reads, writes, denies read) have three bits set but need 3 - 1 = 2 locks.
int ShareBytes::lockCount(unsigned kinds)
{
    // Reads and writes together are one lock over both regions.
    return __builtin_popcount(kinds & 0xFu) - ((kinds & 3u) == 3u ? 1 : 0);
}

bool ShareBytes::take(int fd, pid_t pid, unsigned take, unsigned* taken)
{
    *taken = 0;
    if ((take & 3u) == 3u) {
        if (!setLock(fd, F_RDLCK, 0, 2 * Span))
            return false;
        *taken |= 3u;
    }
    for (int kind = 0; kind < 2; ++kind) {
        if ((take & (1u << kind)) && !(*taken & (1u << kind))) {
            if (!setLock(fd, F_RDLCK, kind * Span, Span))
                return false;
            *taken |= 1u << kind;
        }
    }
    // Deny bytes come after the ranges. Locks of one description replace each other, so a shared
    // range taken later would turn the process's own exclusive byte back into a shared one.
    for (int kind = 2; kind < 4; ++kind) {
        if (take & (1u << kind)) {
            if (!setLock(fd, F_WRLCK, (kind - 2) * Span + pid, 1))
                return false;
            *taken |= 1u << kind;
        }
    }
    return true;
}

void ShareBytes::settleRegion(int fd, pid_t pid, int region, unsigned had, unsigned keep)
{
    unsigned const range = 1u << region;
    unsigned const slot = 4u << region;
    off_t const base = region * Span;
    if (!(keep & (range | slot))) {
        if (had & (range | slot))
            setLock(fd, F_UNLCK, base, Span);
    } else if ((had & slot) && !(keep & slot)) {
        // The range stays held, so its own byte goes from exclusive to shared instead of being
        // unlocked, which would leave a hole in the range.
        setLock(fd, F_RDLCK, base + pid, 1);
    } else if ((had & range) && !(keep & range)) {
        setLock(fd, F_UNLCK, base, pid);
        setLock(fd, F_UNLCK, base + pid + 1, Span - pid - 1);
    }
}

void ShareBytes::settle(int fd, pid_t pid, unsigned had, unsigned keep)
{
    // 5 is the read region's kinds (1 and 4), 10 the write region's (2 and 8). When nothing is
    // kept, one unlock clears both.
    bool const bothRegions = (had & 5u) && (had & 10u);
    if (bothRegions && !keep) {
        setLock(fd, F_UNLCK, 0, 2 * Span);
        return;
    }
    settleRegion(fd, pid, 0, had, keep);
    settleRegion(fd, pid, 1, had, keep);
}

} // namespace hx
