/*
 * Turns a termination signal into quit messages by way of an eventfd: the handler adds one to it,
 * and a detached thread wakes from its read and goes through the queues. The handler cannot do
 * that work itself, as taking a mutex is not async-signal-safe, while write is.
 */
#include "Shutdown.h"

#include "WindowSystem.h"

#include <halvix/host/Trace.h>

#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace hx::win {

namespace {
// Written by the signal handler only; read by the shutdown thread.
int g_shutdownFd = -1;

void onSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    int saved = errno;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(g_shutdownFd, &one, sizeof one);
    errno = saved;
}

void shutdownThread(int fd)
{
    for (;;) {
        std::uint64_t count = 0;
        // A read resets the counter, so three signals that pile up are read as a count of 3 and
        // cause one round.
        if (read(fd, &count, sizeof count) != ssize_t(sizeof count)) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (hx::traceEnabled())
            hx::trace("shutdown", "%llu", static_cast<unsigned long long>(count));
        shutdownQueues();
    }
}
} // namespace

void shutdownQueues()
{
    WindowSystem::instance().forEachQueue([](const std::shared_ptr<MessageQueue>& q) {
        auto lock = q->lock();
        if (q->cancelShutdownLocked())
            return;
        q->postShutdownQuitLocked();
    });
}

void installShutdownHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int fd = eventfd(0, EFD_CLOEXEC);
        if (fd < 0)
            return;
        // Must be set before the handlers are installed, as onSignal writes to it.
        g_shutdownFd = fd;
        std::thread(shutdownThread, fd).detach();
        struct sigaction sa { };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
    });
}

} // namespace hx::win
