// The top-level windows of the X server's other clients, each a foreign
// host window. The
// table follows the server's window tree: the root's children in stacking
// order, the window manager's frame standing for its client where there is
// one. Resynchronised on the backend's thread; looked up from any thread.
#pragma once

#include "OwnWindows.h"
#include "XConnection.h"

#include <halvix/host/ForeignWindow.h>
#include <halvix/window.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hx::x11 {

struct ForeignWindow {
    HWND hwnd = 0;
    // The root's child (the frame with a window manager) and the client
    // window in it that carries WM_STATE (itself without one).
    xcb_window_t frame = 0;
    xcb_window_t client = 0;
    // Whether a window with WM_STATE was found (else client is the frame).
    bool resolved = false;
    // The frame's outer rectangle, border included, in X coordinates.
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t border = 0;
    // Nobody's managed top level: a menu, a tooltip, a tiling manager's
    // own frame.
    bool overrideRedirect = false;
    std::string className;
};

class ForeignTable {
public:
    ForeignTable(const XConnection& x, const OwnWindows& own, std::shared_ptr<ForeignWindowOps> ops);

    // On the backend's thread: reads the server's tree and makes, updates,
    // restacks and destroys the host windows to match.
    void resync();
    std::optional<ForeignWindow> find(HWND hwnd) const;
    std::vector<ForeignWindow> all() const;

private:
    struct Seen {
        xcb_window_t window;
        std::int32_t x, y, width, height, border;
        bool mapped;
        bool overrideRedirect;
    };
    static void place(ForeignWindow& w, const Seen& seen);
    std::vector<Seen> readTree() const;
    xcb_window_t clientOf(xcb_window_t frame, int depth) const;
    // The first window in reach (itself when `self`, then down to `depth`
    // levels, topmost first) that has the property.
    xcb_window_t marked(xcb_window_t window, int depth, xcb_atom_t property, bool self) const;
    std::string classOf(xcb_window_t client) const;
    HWND make(const Seen& seen, RECTL outer);

    const XConnection& m_x;
    const OwnWindows& m_own;
    std::shared_ptr<ForeignWindowOps> m_ops;
    mutable std::mutex m_lock;
    std::map<xcb_window_t, ForeignWindow> m_windows;
};

} // namespace hx::x11
