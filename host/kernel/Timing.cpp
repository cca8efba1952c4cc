// DosSleep and DosBeep.
#include <halvix/kernel.h>

#include "BeepLog.h"

#include <halvix/host/Bell.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace hx {

// A beep lasts as long as asked unless [System] BeepDelay=0 or
// HALVIX_BEEP_DELAY=0 says not to wait (tests).
bool beepWaits(const Prefix& prefix)
{
    if (const char* env = std::getenv("HALVIX_BEEP_DELAY"); env && *env)
        return std::strcmp(env, "0") != 0;
    return prefix.settingInt("System", "BeepDelay", 1, 0, 1) != 0;
}

} // namespace hx

namespace {

constexpr ULONG MinFrequency = 0x25;
constexpr ULONG MaxFrequency = 0x7FFF;

// The display's bell plays the beep's own pitch and duration; the
// terminal's BEL is the same sound for every beep.
void soundBell(ULONG frequency, ULONG duration)
{
    if (strcasecmp(hx::Prefix::current().setting("System", "Beep").c_str(), "audible") != 0)
        return;
    if (hx::ringBell(frequency, duration))
        return;
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    [[maybe_unused]] ssize_t n = ::write(fd, "\a", 1);
    ::close(fd);
}

} // namespace

// Polls the thread's wake descriptor against a fixed deadline. A kill makes the descriptor
// readable and ends the thread in exitIfKilled(), while a signal only leads to another round with
// the time left worked out anew.
APIRET DosSleep(ULONG msec)
{
    hx::hostCallGate();
    if (msec == 0) {
        sched_yield();
        return NO_ERROR;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msec);
    pollfd wake { hx::threadWakeFd(), POLLIN, 0 };
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return NO_ERROR;
        // Rounded up, so that the sleep never ends early.
        int timeout = static_cast<int>(std::min<long long>(left.count() + 1, 1000 * 1000));
        // One round is capped at 1,000,000 ms, which fits an int; a sleep of 2,500,000 ms takes
        // several rounds.
        int rc = ::poll(&wake, wake.fd >= 0 ? 1 : 0, timeout);
        if (rc > 0 || (rc < 0 && errno != EINTR))
            hx::exitIfKilled();
        if (rc < 0 && errno != EINTR)
            return ERROR_INTERRUPT;
    }
}

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    if (frequency < MinFrequency || frequency > MaxFrequency)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    hx::BeepLog::instance().add({ frequency, duration });
    if (hx::traceEnabled())
        hx::trace("beep", "%u %u", frequency, duration);
    soundBell(frequency, duration);
    if (duration && hx::beepWaits(hx::Prefix::current()))
        return DosSleep(duration);
    return NO_ERROR;
}
