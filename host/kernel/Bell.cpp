/*
 * Keeps one process-wide ringer in an atomic pointer; ringing yields false when none is set or the
 * ringer returns false.
 */
#include <halvix/host/Bell.h>

#include <atomic>

namespace hx {

namespace {

constinit std::atomic<BellRinger> g_ringer { nullptr };

} // namespace

void setBellRinger(BellRinger ringer)
{
    g_ringer.store(ringer, std::memory_order_release);
}

bool ringBell(ULONG frequency, ULONG duration)
{
    BellRinger ringer = g_ringer.load(std::memory_order_acquire);
    return ringer && ringer(frequency, duration);
}

} // namespace hx
