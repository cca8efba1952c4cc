// The frame around another client's window, read with the other windows'
// places in one batch: its requests are sent when it is made, their replies
// collected by take(). The frame is what the window manager announces in
// _NET_FRAME_EXTENTS where it does (also a manager that draws its frame
// without a window of its own); otherwise the root's child that holds the
// client, as the server has it (twm, which announces nothing; without a
// manager the window itself).
#pragma once

#include "XConnection.h"

#include <cstdint>

namespace hx::x11 {

// X coordinates; a rectangle's corner is its outer top left, border included.
struct FrameRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct FramePlace {
    FrameRect outer;
    // Where the client's outer corner lies from the frame's.
    std::int32_t clientLeft = 0, clientTop = 0;
};

class FrameRead {
public:
    // `holder` is the root's child; `client` the window in it (itself when
    // there is no frame window).
    FrameRead(const XConnection& x, xcb_window_t holder, xcb_window_t client);
    ~FrameRead();
    FrameRead(const FrameRead&) = delete;
    FrameRead& operator=(const FrameRead&) = delete;

    // `held` is the holder's outer rectangle as the same batch read it.
    FramePlace take(const FrameRect& held);

private:
    struct Extents {
        std::int32_t left, right, top, bottom;
    };
    bool extents(Extents& out);

    xcb_connection_t* m_c;
    bool m_reparented;
    bool m_taken = false;
    xcb_get_property_cookie_t m_extents;
    xcb_translate_coordinates_cookie_t m_origin {};
    xcb_get_geometry_cookie_t m_geometry {};
};

} // namespace hx::x11
