/*
 * Turns up to three X replies into a frame's outer rectangle and the client's offset in it. The
 * constructor only sends, so several reads can be in flight before the first take() blocks. Either
 * take() or the destructor uses up the replies.
 */
#include "FrameRead.h"

namespace hx::x11 {

namespace {

// X coordinates and sizes are 16-bit: a wider extent is nobody's frame (and
// would overflow the sums below).
constexpr std::uint32_t kWidestExtent = 0xFFFF;

} // namespace

FrameRead::FrameRead(const XConnection& x, xcb_window_t holder, xcb_window_t client)
    : m_c(x.get())
    , m_reparented(client != holder)
    , m_extents(xcb_get_property(m_c, 0, client, x.atoms().netFrameExtents, XCB_ATOM_CARDINAL, 0, 4))
{
    if (m_reparented) {
        m_origin = xcb_translate_coordinates(m_c, client, x.root(), 0, 0);
        m_geometry = xcb_get_geometry(m_c, client);
    }
}

// Replies nobody takes would stay queued on the connection.
FrameRead::~FrameRead()
{
    if (m_taken)
        return;
    xcb_discard_reply(m_c, m_extents.sequence);
    if (m_reparented) {
        xcb_discard_reply(m_c, m_origin.sequence);
        xcb_discard_reply(m_c, m_geometry.sequence);
    }
}

bool FrameRead::extents(Extents& out)
{
    auto prop = reply(xcb_get_property_reply(m_c, m_extents, nullptr));
    // A window without the property answers with format 0 and no bytes; four 32-bit values make
    // 16.
    if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) != 16)
        return false;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.get()));
    // Compared unsigned, so a negative value written by a client counts as huge and is refused
    // too.
    for (int i = 0; i < 4; ++i)
        if (v[i] > kWidestExtent)
            return false;
    out = Extents { std::int32_t(v[0]), std::int32_t(v[1]), std::int32_t(v[2]), std::int32_t(v[3]) };
    return true;
}

FramePlace FrameRead::take(const FrameRect& held)
{
    // Set before any reply is awaited: each cookie is collected below on every path, so the
    // destructor must not discard it again.
    m_taken = true;
    FrameRect client = held;
    if (m_reparented) {
        auto origin = reply(xcb_translate_coordinates_reply(m_c, m_origin, nullptr));
        auto geometry = reply(xcb_get_geometry_reply(m_c, m_geometry, nullptr));
        if (origin && geometry) {
            // The origin is inside the client's own border.
            std::int32_t border = geometry->border_width;
            // Origin 105,130 with border 2 and size 300x200 gives 103,128 and 304x204.
            client = FrameRect { origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                geometry->height + 2 * border };
        }
    }
    Extents e {};
    // With extents 4, 4, 24, 4 that client gives a frame at 99,104 of 312x232, offset 4,24.
    if (extents(e))
        return FramePlace { FrameRect { client.x - e.left, client.y - e.top, client.width + e.left + e.right,
                                client.height + e.top + e.bottom },
            e.left, e.top };
    // The offset is 0,0 when client and holder are one window, or when a reply failed.
    return FramePlace { held, client.x - held.x, client.y - held.y };
}

} // namespace hx::x11
