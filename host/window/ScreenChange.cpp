/*
 * Holds the one listener for screen changes; setting another replaces it, null removes it, and
 * announceScreenChange() calls it on the announcing thread.
 */
#include <halvix/host/ScreenChange.h>

#include <atomic>

namespace hx {

namespace {

constinit std::atomic<ScreenChangeListener> g_listener { nullptr };

} // namespace

void setScreenChangeListener(ScreenChangeListener listener)
{
    g_listener.store(listener, std::memory_order_release);
}

void announceScreenChange()
{
    if (ScreenChangeListener listener = g_listener.load(std::memory_order_acquire))
        listener();
}

} // namespace hx
