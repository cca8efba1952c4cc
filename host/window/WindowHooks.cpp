// What the families above the window system registered with it: the
// painter of its own classes and the first-queue hooks. Both are read on
// any thread at any time, also while the process's static objects are
// being destroyed, so they are plain atomics.
#include "WindowHooks.h"

#include <halvix/host/FirstQueueHook.h>
#include <halvix/host/WindowPainter.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace hx {

namespace {

constinit std::atomic<WindowPainter*> g_painter { nullptr };

constexpr std::size_t MaxHooks = 8;
constinit std::array<std::atomic<FirstQueueHook>, MaxHooks> g_hooks {};
constinit std::atomic<std::size_t> g_hookCount { 0 };

} // namespace

void setWindowPainter(WindowPainter* painter)
{
    g_painter.store(painter, std::memory_order_release);
}

WindowPainter* windowPainter()
{
    return g_painter.load(std::memory_order_acquire);
}

void addFirstQueueHook(FirstQueueHook hook)
{
    std::size_t slot = g_hookCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < MaxHooks)
        g_hooks[slot].store(hook, std::memory_order_release);
}

namespace win {

void runFirstQueueHooks()
{
    for (auto& hook : g_hooks)
        if (FirstQueueHook h = hook.load(std::memory_order_acquire))
            h();
}

} // namespace win

} // namespace hx
