// What the backend learns of the ordinary pointer: the compositor tells a
// client where the pointer is, and which buttons it holds, only while the
// pointer is over one of that client's surfaces (our own windows, and the
// probe that covers the outputs for a moment). The seat's wl_pointer is
// read on the reader thread (the default queue); the position is in layout
// coordinates. Presses and releases on our windows go to `onButton`.
#pragma once

#include <wayland-client.h>

#include <halvix/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace hx::wayland {

class PointerWatch {
public:
    // Host button (1 left, 2 right, 3 middle), pressed or released, on the
    // host window a surface of ours shows.
    using ButtonHandler = std::function<void(HWND hwnd, int button, bool down)>;

    PointerWatch(wl_seat* seat, ButtonHandler onButton);
    ~PointerWatch();
    PointerWatch(const PointerWatch&) = delete;
    PointerWatch& operator=(const PointerWatch&) = delete;

    // A surface of ours whose top-left corner is at the layout point; hwnd
    // 0 for the probe.
    void watch(wl_surface* surface, HWND hwnd, int x, int y);
    void forget(wl_surface* surface);

    // The position last known; false while none is.
    bool position(int* x, int* y) const;
    // The cursor was moved there by us.
    void movedTo(int x, int y);
    // The pointer is over one of our surfaces now.
    bool overOurs() const;
    // The buttons held, as the host counts them (bit 0 button 1, bit 1
    // button 2, bit 2 button 3), known over our surfaces only.
    ULONG buttons() const;
    // Waits until the pointer has entered a surface of ours after `since`
    // (entries counted by enters()); false at the deadline.
    unsigned enters() const;
    bool waitForEnter(unsigned since, std::chrono::steady_clock::time_point deadline) const;

private:
    struct Watched {
        HWND hwnd = 0;
        int x = 0, y = 0;
    };
    static void enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    static void leave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface);
    static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y);
    static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state);
    void place(wl_fixed_t x, wl_fixed_t y);

    wl_pointer* m_pointer;
    ButtonHandler m_onButton;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_entered;
    std::map<wl_surface*, Watched> m_surfaces;
    wl_surface* m_over = nullptr;
    bool m_known = false;
    double m_x = 0, m_y = 0;
    ULONG m_buttons = 0;
    unsigned m_enters = 0;
};

} // namespace hx::wayland
