/*
 * Ends a child process in steps: a look whether it has already ended, SIGTERM with a grace period
 * of polling, then SIGKILL and a blocking wait.
 */
#include "tests/support/ProcessStop.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace hx::test {

bool reapIfEnded(pid_t pid)
{
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, for instance because it was reaped
    // earlier, and counts as ended.
    return r == pid || (r < 0 && errno == ECHILD);
}

void stopProcess(pid_t pid, std::chrono::milliseconds grace)
{
    // For kill, zero and negative ids address groups of processes, the caller's own among them.
    if (pid <= 0)
        return;
    if (reapIfEnded(pid))
        return;
    ::kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (reapIfEnded(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    // A signal may interrupt the wait; it is repeated so that the killed child does not stay
    // behind as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace hx::test
