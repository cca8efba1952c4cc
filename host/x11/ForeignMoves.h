// Moves and raises of other clients' windows, asked of the window manager
// where there is one, so that it keeps its own picture of them (a tiling
// manager's frames are its own, and configured behind its back they leave
// holes in its layout). A move that the manager does not carry out (a
// tiled window) is refused once the window has not followed for a while.
#pragma once

#include "ForeignTable.h"
#include "XConnection.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace hx::x11 {

class ForeignMoves {
public:
    explicit ForeignMoves(const XConnection& x)
        : m_x(x)
    {
    }
    // What the window manager offers (none without one, or once it has
    // gone), read again whenever the root's properties change.
    void readWindowManager();
    // WinSetWindowPos of a foreign window: (x, y) is the host's outer
    // lower-left corner of its frame (ForeignWindow). False when it is not a
    // client's own top level, or when the window has not followed a
    // request for longer than the limit.
    bool place(const ForeignWindow& w, LONG x, LONG y, ULONG flags);

private:
    struct Pending {
        std::int32_t x, y; // where the window stood when it was first asked
        std::chrono::steady_clock::time_point since;
    };
    bool refused(const ForeignWindow& w, std::int32_t x, std::int32_t top);
    void move(const ForeignWindow& w, std::int32_t x, std::int32_t top) const;
    void raise(const ForeignWindow& w) const;
    void sendToWindowManager(xcb_window_t client, xcb_atom_t type, const std::uint32_t (&data)[5]) const;

    const XConnection& m_x;
    std::atomic<bool> m_wmMoves { false };
    std::atomic<bool> m_wmRestacks { false };
    std::atomic<bool> m_wmFrames { false };
    std::mutex m_lock;
    std::map<xcb_window_t, Pending> m_pending;
};

} // namespace hx::x11
