/*
 * Connects to the display named by DISPLAY twice, checks that the root window's pixels have the
 * one layout the backend handles, and interns its atoms. Both connections belong to one
 * XConnection, which closes them together; the screen record it points to lives in the first one's
 * setup data. Atoms and window manager queries go over the first connection, while the pixel
 * connection has its own round trip. The size sits in atomics, so a const holder can update it
 * while other threads read it.
 */
#include "XConnection.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace hx::x11 {

namespace {

const char* connectionError(int code)
{
    switch (code) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return "an extension it needs is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the display name cannot be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the server has no such screen";
    // XCB_CONN_ERROR lands here, the code for a socket failure, so a missing server and a refused
    // login read alike.
    default:
        return "no X server answers there (or it refused the connection)";
    }
}

// The screen record holds only the root visual's id; its class and colour masks are in the
// per-depth lists searched here. The result points into the connection's setup data, so it must
// not be freed.
xcb_visualtype_t* findVisual(const xcb_screen_t& screen)
{
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen.root_visual)
                return v.data;
    return nullptr;
}

// libxcb writes with writev once a poll has found the socket writable: a
// server that goes in between raises SIGPIPE, and the process would die of
// it instead of ending its display quietly (the settings saved) as for any
// broken connection. A process that chose its own handling keeps it.
void ignoreBrokenPipes()
{
    struct sigaction now { };
    // SA_SIGINFO is tested before sa_handler because the two handler fields may share storage:
    // with that flag set, sa_handler is not the valid one.
    if (sigaction(SIGPIPE, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

} // namespace

std::unique_ptr<XConnection> XConnection::open(std::string& error)
{
    ignoreBrokenPipes();
    const char* env = std::getenv("DISPLAY");
    std::string name = env && *env ? env : "";
    int screenNumber = 0;
    // A null name makes xcb look up DISPLAY itself. An empty variable is treated like an unset
    // one.
    xcb_connection_t* c = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
    std::string shown = name.empty() ? "(DISPLAY is not set)" : name;
    if (int code = xcb_connection_has_error(c)) {
        error = "cannot open the X display " + shown + ": " + connectionError(code);
        // xcb_connect returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_connection_t* pixels = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
    if (int code = xcb_connection_has_error(pixels)) {
        error = "cannot open the X display " + shown + " a second time: " + connectionError(code);
        xcb_disconnect(pixels);
        xcb_disconnect(c);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // xcb gives the screen as an index: ":0.1" yields 1, so the iterator moves on once from the
    // first root.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    std::unique_ptr<XConnection> x(new XConnection(c, pixels, it.data, shown));
    std::string why;
    // From here x owns both connections, so the failure return closes them without further calls.
    if (!x->readableVisual(why)) {
        error = "cannot use the X display " + shown + ": " + why;
        return nullptr;
    }
    return x;
}

// Takes over both connections. The screen must come from the setup data of c, which stays valid
// until c is disconnected.
XConnection::XConnection(xcb_connection_t* c, xcb_connection_t* pixels, xcb_screen_t* screen, std::string name)
    : m_c(c)
    , m_pixels(pixels)
    , m_screen(screen)
    , m_name(std::move(name))
    , m_width(screen->width_in_pixels)
    , m_height(screen->height_in_pixels)
{
    m_atoms.wmClass = XCB_ATOM_WM_CLASS;
    // One round trip for all of them: the requests go out together and the
    // replies are collected after.
    struct Wanted {
        const char* name;
        xcb_atom_t* atom;
    };
    const Wanted wanted[] = {
        { "WM_STATE", &m_atoms.wmState },
        { "_NET_SUPPORTED", &m_atoms.netSupported },
        { "_NET_SUPPORTING_WM_CHECK", &m_atoms.netSupportingWmCheck },
        { "_NET_MOVERESIZE_WINDOW", &m_atoms.netMoveResizeWindow },
        { "_NET_RESTACK_WINDOW", &m_atoms.netRestackWindow },
        { "_NET_FRAME_EXTENTS", &m_atoms.netFrameExtents },
    };
    xcb_intern_atom_cookie_t cookies[std::size(wanted)];
    // The 0 is only_if_exists: an atom nobody has used yet is created, so its id still matches
    // when a window manager starts later.
    for (std::size_t i = 0; i < std::size(wanted); ++i)
        cookies[i] = xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(wanted[i].name)), wanted[i].name);
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        auto r = reply(xcb_intern_atom_reply(m_c, cookies[i], nullptr));
        *wanted[i].atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}

XConnection::~XConnection()
{
    xcb_disconnect(m_pixels);
    xcb_disconnect(m_c);
}

// The screen is read and written as 32-bit pixels 0x00RRGGBB.
bool XConnection::readableVisual(std::string& why) const
{
    const xcb_visualtype_t* visual = findVisual(*m_screen);
    // A depth of 32 is accepted beside 24 because the masks checked next fix where the colours
    // sit; the extra byte is not examined.
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR
        || (m_screen->root_depth != 24 && m_screen->root_depth != 32)) {
        why = "its screen is not TrueColor of 24 or 32 bits (depth " + std::to_string(m_screen->root_depth) + ")";
        return false;
    }
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        why = "its TrueColor screen does not keep red, green and blue in bytes 2, 1, 0";
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    // Depth is not storage size: a depth of 24 may be stored in 32 bits or packed into 24, and
    // only the first passes. With the low byte first, 0x00RRGGBB lies in memory as blue, green,
    // red, unused.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == m_screen->root_depth)
            if (f.data->bits_per_pixel == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
                return true;
    why = "its screen's pixels are not 32-bit little-endian words";
    return false;
}

bool XConnection::setScreenSize(int width, int height) const
{
    bool changed = m_width.exchange(width, std::memory_order_relaxed) != width;
    // The exchange stands left of the || so that the height is stored even when the width has
    // already changed; the other way round, short-circuiting would skip it.
    changed = m_height.exchange(height, std::memory_order_relaxed) != height || changed;
    return changed;
}

void XConnection::sync() const
{
    // GetInputFocus changes nothing but has a reply, and the server handles one client's requests
    // in order, so its reply proves the earlier ones were handled.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

void XConnection::syncPixels() const
{
    std::free(xcb_get_input_focus_reply(m_pixels, xcb_get_input_focus(m_pixels), nullptr));
    // Errors of unchecked requests arrive in the event queue. Those of earlier requests were read
    // in ahead of the reply, so the queue can be emptied without touching the socket again.
    while (xcb_generic_event_t* queued = xcb_poll_for_queued_event(m_pixels))
        std::free(queued);
}

namespace {

xcb_window_t firstWindow(const Reply<xcb_get_property_reply_t>& prop)
{
    // A missing property has length 0 and a failed request gives a null reply; both come out as
    // XCB_WINDOW_NONE.
    return prop && xcb_get_property_value_length(prop.get()) == 4
        ? *static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()))
        : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

// A manager that ended leaves its check window's id on the root: only a
// live check window that names itself is a manager's (EWMH).
xcb_window_t XConnection::windowManagerCheck() const
{
    xcb_atom_t check = m_atoms.netSupportingWmCheck;
    xcb_window_t named = firstWindow(
        reply(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr)));
    if (named == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    // If the named window is gone, the request fails and self is none, which cannot equal named.
    xcb_window_t self = firstWindow(
        reply(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, named, check, XCB_ATOM_WINDOW, 0, 1), nullptr)));
    return self == named ? named : xcb_window_t(XCB_WINDOW_NONE);
}

std::vector<xcb_atom_t> XConnection::windowManagerSupported() const
{
    if (windowManagerCheck() == XCB_WINDOW_NONE)
        return {};
    // The length counts 32-bit units, so up to 4096 atoms (16384 bytes) are fetched.
    auto supported = reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, root(), m_atoms.netSupported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!supported)
        return {};
    auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    // The length is in bytes: 40 bytes make 10 atoms. A property of another type comes back with
    // length 0 and gives an empty list.
    return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(supported.get()) / 4);
}

} // namespace hx::x11
