// The top-level windows of the X server's other clients, each a foreign
// host window. The
// table follows the server's window tree: the root's children in stacking
// order, the window manager's frame standing for its client where there is
// one. Resynchronised on the backend's thread; looked up from any thread.
#pragma once

#include "FrameRead.h"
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
    // The frame's outer rectangle, border included, in X coordinates: the
    // root's child, or the client's with the extents its manager announces
    // (FrameRead).
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // The root child's own X border.
    std::int32_t border = 0;
    // Where the client's outer corner lies from the frame's.
    std::int32_t clientLeft = 0, clientTop = 0;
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
    // One root child in a resync: a known host window, or a new one's
    // client and the class asked for it; its frame's requests are in
    // flight until all of the tree's are sent.
    struct Step {
        const Seen* seen;
        HWND hwnd = 0;
        ForeignWindow fresh;
        xcb_get_property_cookie_t className {};
        std::unique_ptr<FrameRead> frame;
    };
    static void place(ForeignWindow& w, const Seen& seen, const FramePlace& frame);
    std::vector<Seen> readTree() const;
    Step step(const Seen& seen, std::vector<HWND>& replaced);
    void describe(Step& s);
    xcb_window_t clientOf(xcb_window_t frame, int depth) const;
    // The first window in reach (itself when `self`, then down to `depth`
    // levels, topmost first) that has the property.
    xcb_window_t marked(xcb_window_t window, int depth, xcb_atom_t property, bool self) const;
    xcb_get_property_cookie_t askClass(xcb_window_t client) const;
    std::string classNamed(xcb_get_property_cookie_t asked) const;
    std::string classOf(xcb_window_t client) const { return classNamed(askClass(client)); }
    void finish(Step& s);

    const XConnection& m_x;
    const OwnWindows& m_own;
    std::shared_ptr<ForeignWindowOps> m_ops;
    mutable std::mutex m_lock;
    std::map<xcb_window_t, ForeignWindow> m_windows;
};

} // namespace hx::x11
