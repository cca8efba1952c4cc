// The host's own top-level windows shown on the X server: one
// override-redirect X window each (no decoration, placed where the host
// says, off the screen while hidden), kept above the others while the host
// keeps it on top, painted from the host window's surface.
#pragma once

#include "LensKeys.h"
#include "SharedPicture.h"
#include "XConnection.h"

#include <halvix/host/Screenshot.h>

#include <halvix/types.h>

#include <map>
#include <mutex>
#include <vector>

namespace hx::x11 {

class OwnWindows {
public:
    explicit OwnWindows(const XConnection& x);

    // Follows the host window: made, placed, shown, hidden, raised or
    // destroyed as it now is.
    void changed(HWND hwnd);
    // Shows the host window's surface.
    void paint(HWND hwnd);
    // The host window an X window of ours shows; 0 for any other.
    HWND hostWindowOf(xcb_window_t window) const;
    bool isOurs(xcb_window_t window) const { return hostWindowOf(window) != 0; }
    // Places every window of ours again (the screen's height changed, and
    // with it where the host's places are in X).
    void replaceAll();
    // Esc and End while the pointer is over one of our windows.
    LensKeys& keys() { return m_keys; }
    // While a passed-on click goes through: our windows take no input.
    void passInputThrough(bool through);

private:
    struct Shown {
        xcb_window_t window = 0;
        xcb_gcontext_t gc = 0;
        // Placed where the host has it; else parked off the screen.
        bool onScreen = false;
        int width = 0;
        int height = 0;
    };
    // A new X window for a host window, unmapped (the caller places it).
    Shown made();
    void putPixels(xcb_window_t window, xcb_gcontext_t gc, const ScreenImage& topDown);
    void forget(HWND hwnd);

    const XConnection& m_x;
    mutable std::mutex m_lock;
    std::mutex m_paintLock;
    // Guarded by m_paintLock: the picture, top row first, kept from one
    // paint to the next.
    ScreenImage m_picture;
    SharedPicture m_shared;
    std::map<HWND, Shown> m_windows;
    std::uint32_t m_emptyRegion = 0;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    xcb_atom_t m_desktopType = XCB_ATOM_NONE;
    LensKeys m_keys;
};

} // namespace hx::x11
