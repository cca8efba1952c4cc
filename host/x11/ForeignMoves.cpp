#include "ForeignMoves.h"

#include <cstring>

namespace hx::x11 {

namespace {

// A window manager follows a move within milliseconds; a second leaves
// room for a loaded two-core machine under the sanitizers, and is short
// enough for a user holding a window that will not move.
constexpr std::chrono::seconds kFollowLimit { 1 };
constexpr std::uint32_t kFromPager = 2;
// The position is the frame's outer corner (EWMH).
constexpr std::uint32_t kNorthWestGravity = 1;
// Window managers that take a move's position for their client's, whatever
// the gravity asked for: the request then names the client's place.
bool readsClientPosition(const std::string& manager)
{
    return manager == "i3";
}

} // namespace

void ForeignMoves::readWindowManager()
{
    m_wmMoves.store(m_x.windowManagerSupports(m_x.atoms().netMoveResizeWindow), std::memory_order_relaxed);
    m_wmRestacks.store(m_x.windowManagerSupports(m_x.atoms().netRestackWindow), std::memory_order_relaxed);
    m_clientPosition.store(readsClientPosition(m_x.windowManagerName()), std::memory_order_relaxed);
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

// (x, top) is where the root child's outer corner goes. The request names
// the client, and the manager puts its frame's outer corner there
// (NorthWest gravity); for a manager that reads the position as the
// client's, the request adds the client's offset in its frame. Without a
// manager's own request, a configure request of the client: the manager,
// where there is one, decides.
void ForeignMoves::move(const ForeignWindow& w, std::int32_t x, std::int32_t top) const
{
    xcb_connection_t* c = m_x.get();
    std::int32_t dx = 0, dy = 0;
    bool clientPosition = m_clientPosition.load(std::memory_order_relaxed);
    if (w.client != w.frame && clientPosition) {
        auto at = reply(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w.client, m_x.root(), 0, 0), nullptr));
        if (at) {
            dx = at->dst_x - w.x;
            dy = at->dst_y - w.y;
        }
    }
    if (m_wmMoves.load(std::memory_order_relaxed) && (w.client != w.frame || !w.overrideRedirect)) {
        constexpr std::uint32_t kX = 1u << 8, kY = 1u << 9;
        std::uint32_t data[5] = { kNorthWestGravity | kX | kY | (kFromPager << 12), std::uint32_t(x + dx),
            std::uint32_t(top + dy), 0, 0 };
        sendToWindowManager(w.client, m_x.atoms().netMoveResizeWindow, data);
        return;
    }
    std::uint32_t place[] = { std::uint32_t(x + dx), std::uint32_t(top + dy) };
    xcb_configure_window(c, w.client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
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
