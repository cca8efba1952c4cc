/*
 * Turns the seat's pointer events into a layout position, a mask of held buttons and button calls
 * for the host window under the pointer. watch() ties a surface to its window and corner; enter
 * picks the current surface, and motion and button events count only while that surface is
 * watched. One mutex guards this state, so other threads may query it while events are dispatched.
 */
#include "PointerWatch.h"

#include <linux/input-event-codes.h>

#include <cmath>

namespace hx::wayland {

namespace {

void ignoreFrame(void*, wl_pointer*)
{
}
void ignoreAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t)
{
}
void ignoreSource(void*, wl_pointer*, std::uint32_t)
{
}
void ignoreStop(void*, wl_pointer*, std::uint32_t, std::uint32_t)
{
}
void ignoreDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t)
{
}

// Gives the host's button number, or 0 for a button that button() then ignores.
int hostButton(std::uint32_t code)
{
    switch (code) {
    case BTN_LEFT:
        return 1;
    case BTN_RIGHT:
        return 2;
    case BTN_MIDDLE:
        return 3;
    default:
        return 0;
    }
}

} // namespace

PointerWatch::PointerWatch(wl_seat* seat, ButtonHandler onButton)
    : m_pointer(wl_seat_get_pointer(seat))
    , m_onButton(std::move(onButton))
{
    // Bound at version 5: no high-resolution wheel events.
    static const wl_pointer_listener listener { &PointerWatch::enter, &PointerWatch::leave, &PointerWatch::motion,
        &PointerWatch::button, ignoreAxis, ignoreFrame, ignoreSource, ignoreStop, ignoreDiscrete, nullptr };
    wl_pointer_add_listener(m_pointer, &listener, this);
}

PointerWatch::~PointerWatch()
{
    wl_pointer_release(m_pointer);
}

void PointerWatch::watch(wl_surface* surface, HWND hwnd, int x, int y)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Overwrites an earlier entry, so a moved window is simply watched again with its new corner.
    m_surfaces[surface] = Watched { hwnd, x, y };
}

void PointerWatch::forget(wl_surface* surface)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_surfaces.erase(surface);
    // Otherwise m_over would keep the address of a surface that is gone, which a later surface
    // could reuse.
    if (m_over == surface) {
        m_over = nullptr;
        m_buttons = 0;
    }
}

// Call with m_lock held. Event coordinates are relative to the surface: a corner at x 100 and an
// event at 12.5 give 112.5. When m_over is not watched, the last position stays.
void PointerWatch::place(wl_fixed_t x, wl_fixed_t y)
{
    auto it = m_surfaces.find(m_over);
    if (it == m_surfaces.end())
        return;
    m_x = it->second.x + wl_fixed_to_double(x);
    m_y = it->second.y + wl_fixed_to_double(y);
    m_known = true;
}

void PointerWatch::enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto& self = *static_cast<PointerWatch*>(data);
    {
        std::lock_guard<std::mutex> guard(self.m_lock);
        if (!self.m_surfaces.count(surface))
            return;
        self.m_over = surface;
        // Button changes made elsewhere are not reported here, so the mask starts empty.
        self.m_buttons = 0;
        self.place(x, y);
        ++self.m_enters;
    }
    self.m_entered.notify_all();
}

void PointerWatch::leave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface)
{
    auto& self = *static_cast<PointerWatch*>(data);
    std::lock_guard<std::mutex> guard(self.m_lock);
    // A leave for some other surface must not clear the state of the current one.
    if (self.m_over == surface) {
        self.m_over = nullptr;
        self.m_buttons = 0;
    }
}

void PointerWatch::motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto& self = *static_cast<PointerWatch*>(data);
    std::lock_guard<std::mutex> guard(self.m_lock);
    self.place(x, y);
}

void PointerWatch::button(
    void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state)
{
    auto& self = *static_cast<PointerWatch*>(data);
    int number = hostButton(code);
    bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    HWND on = 0;
    {
        std::lock_guard<std::mutex> guard(self.m_lock);
        auto it = self.m_surfaces.find(self.m_over);
        if (number == 0 || it == self.m_surfaces.end())
            return;
        // Button n is bit n - 1: with left held (1), pressing right gives 3, and releasing left
        // then gives 2.
        ULONG bit = 1u << (number - 1);
        self.m_buttons = down ? self.m_buttons | bit : self.m_buttons & ~bit;
        on = it->second.hwnd;
    }
    // Called with m_lock released, so the handler can use position() or buttons() without
    // deadlock.
    if (on)
        self.m_onButton(on, number, down);
}

// Rounds down, so -0.5 becomes -1 and not 0. Both results are written even when it returns false
// for a position not yet known.
bool PointerWatch::position(int* x, int* y) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    *x = int(std::floor(m_x));
    *y = int(std::floor(m_y));
    return m_known;
}

// Records a position that came from no event; the next enter or motion on a watched surface
// replaces it.
void PointerWatch::movedTo(int x, int y)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_x = x;
    m_y = y;
    m_known = true;
}

bool PointerWatch::overOurs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_over != nullptr;
}

ULONG PointerWatch::buttons() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_over ? m_buttons : 0;
}

unsigned PointerWatch::enters() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_enters;
}

// Take `since` from enters() before causing the move: an enter that comes before the wait starts
// is then still noticed. The wait dispatches nothing itself, so another thread must be handling
// the pointer's events. Returns false at the deadline.
bool PointerWatch::waitForEnter(unsigned since, std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_entered.wait_until(guard, deadline, [&] { return m_enters != since; });
}

} // namespace hx::wayland
