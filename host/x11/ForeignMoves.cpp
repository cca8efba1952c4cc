#include "ForeignMoves.h"

#include <algorithm>
#include <cstring>

namespace hx::x11 {

namespace {

// A window manager follows a move within milliseconds; a second leaves
// room for a loaded two-core machine under the sanitizers, and is short
// enough for a user holding a window that will not move.
constexpr std::chrono::seconds kFollowLimit { 1 };
constexpr std::uint32_t kFromPager = 2;
// The position is the frame's outer corner (EWMH), or the client's own.
constexpr std::uint32_t kNorthWestGravity = 1;
constexpr std::uint32_t kStaticGravity = 10;

} // namespace

void ForeignMoves::readWindowManager()
{
    std::vector<xcb_atom_t> supported = m_x.windowManagerSupported();
    auto announces
        = [&](xcb_atom_t atom) { return std::find(supported.begin(), supported.end(), atom) != supported.end(); };
    m_wmMoves.store(announces(m_x.atoms().netMoveResizeWindow), std::memory_order_relaxed);
    m_wmRestacks.store(announces(m_x.atoms().netRestackWindow), std::memory_order_relaxed);
    m_wmFrames.store(announces(m_x.atoms().netFrameExtents), std::memory_order_relaxed);
}

bool ForeignMoves::place(const ForeignWindow& w, LONG x, LONG y, ULONG flags)
{
    // Menus, tooltips and a tiling manager's own frames are nobody's top
    // level to move.
    if (w.overrideRedirect && w.client == w.frame)
        return false;
    if (flags & SWP_MOVE) {
        std::int32_t top = m_x.height() - (y + w.height);
        if (refused(w, x, top))
            return false;
        move(w, x, top);
    }
    if (flags & SWP_ZORDER)
        raise(w);
    xcb_flush(m_x.get());
    return true;
}

// Asked and not followed: the window stands where it stood when first
// asked, for longer than the limit.
bool ForeignMoves::refused(const ForeignWindow& w, std::int32_t x, std::int32_t top)
{
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_pending.find(w.frame);
    if (it != m_pending.end()) {
        if (it->second.x != w.x || it->second.y != w.y) {
            m_pending.erase(it);
        } else if (now - it->second.since >= kFollowLimit) {
            m_pending.erase(it);
            return true;
        }
    }
    if ((x != w.x || top != w.y) && !m_pending.count(w.frame))
        m_pending[w.frame] = Pending { w.x, w.y, now };
    return false;
}

// (x, top) is where the frame's outer corner goes. A manager that
// announces its frames' extents reckons with them: with NorthWest gravity
// it puts the frame's outer corner at the position (EWMH), whatever border
// the client had before it was framed. One that offers its move request but
// announces no extents takes the position for its client's, whatever the
// gravity (i3): the request names the client's outer corner, and the frame
// follows round it.
//
// Without the manager's request, a configure request of the client, which a
// manager decides on: where the client is the root's child, it goes where
// the request says, and its frame, where a manager draws one round it
// without a frame window, with it; a manager that has put the client in a
// frame window without offering EWMH's requests reads the position as that
// of its frame's inside corner, within the frame window's own border (twm;
// ICCCM would have the outer corner, the same place for the frames without a
// border that most managers make).
void ForeignMoves::move(const ForeignWindow& w, std::int32_t x, std::int32_t top) const
{
    if (m_wmMoves.load(std::memory_order_relaxed)) {
        constexpr std::uint32_t kX = 1u << 8, kY = 1u << 9;
        bool frames = m_wmFrames.load(std::memory_order_relaxed);
        std::uint32_t gravity = frames ? kNorthWestGravity : kStaticGravity;
        std::int32_t dx = frames ? 0 : w.clientLeft, dy = frames ? 0 : w.clientTop;
        std::uint32_t data[5]
            = { gravity | kX | kY | (kFromPager << 12), std::uint32_t(x + dx), std::uint32_t(top + dy), 0, 0 };
        sendToWindowManager(w.client, m_x.atoms().netMoveResizeWindow, data);
        return;
    }
    bool framed = w.client != w.frame;
    std::uint32_t place[] = { std::uint32_t(x + (framed ? w.border : w.clientLeft)),
        std::uint32_t(top + (framed ? w.border : w.clientTop)) };
    xcb_configure_window(m_x.get(), w.client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
}

// Never _NET_ACTIVE_WINDOW, which would take the focus.
void ForeignMoves::raise(const ForeignWindow& w) const
{
    if (m_wmRestacks.load(std::memory_order_relaxed)) {
        std::uint32_t data[5] = { kFromPager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0 };
        sendToWindowManager(w.client, m_x.atoms().netRestackWindow, data);
        return;
    }
    std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_x.get(), w.client, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void ForeignMoves::sendToWindowManager(xcb_window_t client, xcb_atom_t type, const std::uint32_t (&data)[5]) const
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = client;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(m_x.get(), 0, m_x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

} // namespace hx::x11
