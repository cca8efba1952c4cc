// The host's own top-level windows shown on the compositor: one overlay
// layer surface each, above every window, on the output that holds the
// window's centre, painted from the host window's surface. A hidden window
// keeps its surface, showing a fully transparent buffer and taking no input.
#pragma once

#include "LayerSurface.h"
#include "Outputs.h"
#include "PointerWatch.h"
#include "ShmBuffer.h"
#include "WaylandConnection.h"

#include <halvix/host/Screenshot.h>

#include <halvix/types.h>

#include <map>
#include <memory>
#include <mutex>

namespace hx::wayland {

class OwnWindows {
public:
    OwnWindows(const WaylandConnection& c, const Outputs& outputs, PointerWatch& pointer);
    ~OwnWindows();
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;

    // Follows the host window: made, placed, shown, hidden or destroyed as
    // it now is.
    void changed(HWND hwnd);
    // Shows the host window's surface.
    void paint(HWND hwnd);
    // While a passed-on click goes through: our windows take no input.
    void passInputThrough(bool through);

private:
    struct Shown {
        std::unique_ptr<LayerSurface> surface;
        // Pictures alternate: the compositor may hold the one shown last.
        ShmBuffer pictures[2];
        int next = 0;
        // The picture shown last (-1: none yet).
        int current = -1;
        ShmBuffer clear;
        bool visible = false;
        int x = 0, y = 0, width = 0, height = 0;
    };
    bool follow(HWND hwnd, Shown& s, bool visible, int x, int y, int w, int h);
    ShmBuffer* freePicture(Shown& s);
    void showCurrent(Shown& s);
    void forget(HWND hwnd);

    const WaylandConnection& m_c;
    const Outputs& m_outputs;
    PointerWatch& m_pointer;
    std::mutex m_lock;
    std::mutex m_paintLock;
    wl_event_queue* m_queue;
    std::map<HWND, Shown> m_windows;
    bool m_through = false;
    // Guarded by m_paintLock: the picture, top row first, kept from one
    // paint to the next.
    ScreenImage m_picture;
};

} // namespace hx::wayland
