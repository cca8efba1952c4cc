// Where the shares of one process lie in a file's lock file, and how they
// are taken and given back. Kinds are bits: 1 reads, 2 writes, 4 denies
// read, 8 denies write.
//
// The lock file is laid out so that one non-blocking lock both looks for
// the conflicting shares of the others and takes this process's own: the
// read region [0, Span) and the write region [Span, 2 Span). Every
// process that reads holds the whole read region shared; one that denies
// reading holds its own byte there (its pid; pids stay below Span)
// exclusively. So a read lock fails just when someone denies reading, and
// a deny lock fails just when someone reads, while readers share with
// readers and deniers with deniers. The write region is the same for
// writes. An open that needs more than one lock takes them while it holds
// the guard byte, so that two such opens come one after the other.
// (Span and the guard byte: ShareLockFile.h.)
#pragma once

#include <sys/types.h>

namespace hx {

class ShareBytes {
public:
    // Held exclusively while an open takes its locks one after another. It
    // is held for moments only, and the kernel drops it with a process that
    // dies. A descriptor of -1 holds nothing.
    class Guard {
    public:
        explicit Guard(int fd);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        void set(short type);
        int m_fd;
    };

    // How many locks take() needs for these kinds.
    static int lockCount(unsigned kinds);
    // Takes the kinds, none of which the process holds yet; false with errno
    // set at the first that fails, *taken saying which it got.
    static bool take(int fd, pid_t pid, unsigned kinds, unsigned* taken);
    // Brings the process's locks from the kinds `had` to the fewer `keep`.
    static void settle(int fd, pid_t pid, unsigned had, unsigned keep);

private:
    static bool setLock(int fd, short type, off_t start, off_t length);
    static void settleRegion(int fd, pid_t pid, int region, unsigned had, unsigned keep);
};

} // namespace hx
