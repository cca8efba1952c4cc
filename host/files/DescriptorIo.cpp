/*
 * Wraps read and write so that interruptions, partial writes and SIGPIPE stay hidden from the
 * caller and errno becomes an APIRET. For waitable descriptors each attempt first goes through
 * waitFor, which also watches the thread's wake descriptor; other descriptors go straight to the
 * system call.
 */
#include "DescriptorIo.h"

#include "ErrnoMap.h"

#include <halvix/host/ThreadControl.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hx {

namespace {

// Blocks SIGPIPE on this thread for one write and swallows the one that a
// write into a pipe without reader raises, so the caller sees EPIPE only.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        // Looked up before the write: a SIGPIPE already pending then is not this write's, and the
        // destructor must leave it alone.
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeGuard()
    {
        if (m_broken && !m_wasPending) {
            struct timespec zero { };
            // Takes the pending signal without waiting. It has to happen before the old mask
            // returns, or the signal would be delivered at that moment.
            while (sigtimedwait(&m_set, nullptr, &zero) < 0 && errno == EINTR) { }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    void broken() { m_broken = true; }

private:
    sigset_t m_set;
    sigset_t m_old;
    bool m_wasPending = false;
    bool m_broken = false;
};

} // namespace

bool DescriptorIo::waitFor(int fd, short events)
{
    for (;;) {
        hostCallGate();
        struct pollfd fds[2] = { { fd, events, 0 }, { threadWakeFd(), POLLIN, 0 } };
        int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        // Without a wake descriptor just the first entry is polled, and the revents of the second
        // stays 0.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN))
            exitIfKilled();
        // Hang-up and error bits count as ready too, so that the read or write that follows
        // reports the condition.
        if (fds[0].revents)
            return true;
    }
}

APIRET DescriptorIo::read(int fd, void* buf, ULONG cb, ULONG* actual, bool waitable)
{
    *actual = 0;
    for (;;) {
        if (waitable && !waitFor(fd, POLLIN))
            return apiretFromErrno(errno, ERROR_INVALID_HANDLE);
        ssize_t n = ::read(fd, buf, cb);
        // A count of 0 is the end of the file and is reported as success with 0 bytes.
        if (n >= 0) {
            *actual = static_cast<ULONG>(n);
            return NO_ERROR;
        }
        // A waitable descriptor can be found empty again after poll, for instance when another
        // reader was faster, so it goes back to waiting.
        if (errno == EINTR || (waitable && (errno == EAGAIN || errno == EWOULDBLOCK)))
            continue;
        return errno == EIO ? ERROR_READ_FAULT : apiretFromErrno(errno, ERROR_INVALID_HANDLE);
    }
}

APIRET DescriptorIo::write(int fd, const void* buf, ULONG cb, ULONG* actual, bool waitable)
{
    *actual = 0;
    const char* p = static_cast<const char*>(buf);
    ULONG done = 0;
    while (done < cb) {
        if (waitable && !waitFor(fd, POLLOUT))
            return apiretFromErrno(errno, ERROR_INVALID_HANDLE);
        ssize_t n;
        int error = 0;
        if (waitable) {
            SigpipeGuard guard;
            n = ::write(fd, p + done, cb - done);
            // Saved at once, because the guard's destructor makes calls that can overwrite errno.
            error = errno;
            if (n < 0 && error == EPIPE)
                guard.broken();
        } else {
            n = ::write(fd, p + done, cb - done);
            error = errno;
        }
        if (n < 0) {
            if (error == EINTR || (waitable && (error == EAGAIN || error == EWOULDBLOCK)))
                continue;
            *actual = done;
            return error == EIO ? ERROR_WRITE_FAULT : apiretFromErrno(error, ERROR_INVALID_HANDLE);
        }
        // A write may take less than asked: after 4 of 10 bytes the next round offers the
        // remaining 6. On an error the caller still learns how many went out.
        done += static_cast<ULONG>(n);
        *actual = done;
    }
    return NO_ERROR;
}

} // namespace hx
