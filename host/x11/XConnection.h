// One connection to the X server the display side works on: the default
// screen, the atoms the backend uses, and the conversion between the host's
// coordinates (origin bottom left, y up) and X's (origin top left, y down).
// XCB connections may be used by several threads at once.
#pragma once

#include <halvix/types.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx::x11 {

struct Atoms {
    xcb_atom_t wmState = 0;
    xcb_atom_t wmClass = 0;
    xcb_atom_t netSupported = 0;
    xcb_atom_t netSupportingWmCheck = 0;
    xcb_atom_t netMoveResizeWindow = 0;
    xcb_atom_t netRestackWindow = 0;
    xcb_atom_t netFrameExtents = 0;
};

class XConnection {
public:
    // Null with a one-line reason naming the display when the server cannot
    // be reached or its screen cannot be read.
    static std::unique_ptr<XConnection> open(std::string& error);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return m_c; }
    // A second connection for pixels and pointer queries: the backend's
    // reader thread waits for events on the first, and every reply there
    // would go through it (two thread switches per round trip).
    xcb_connection_t* pixels() const { return m_pixels; }
    // A round trip on the pixel connection; what it queued (errors of
    // pictures put into windows that vanished meanwhile) is dropped.
    void syncPixels() const;
    xcb_window_t root() const { return m_screen->root; }
    const xcb_screen_t& screen() const { return *m_screen; }
    // The screen's size as the server last reported it (it changes with
    // RandR: the root window is configured to the new size).
    int width() const { return m_width.load(std::memory_order_relaxed); }
    int height() const { return m_height.load(std::memory_order_relaxed); }
    // True when the size is new. The connection stays the same one, so
    // those who hold it as const learn the size too.
    bool setScreenSize(int width, int height) const;
    const Atoms& atoms() const { return m_atoms; }
    const std::string& name() const { return m_name; }
    bool broken() const { return xcb_connection_has_error(m_c) != 0; }

    // What the running window manager announces (_NET_SUPPORTED; nothing
    // without one): its EWMH requests are used when it does.
    std::vector<xcb_atom_t> windowManagerSupported() const;

    // A host point (bottom-left origin) as an X root point, and back.
    std::int32_t toXY(LONG hostY) const { return height() - 1 - hostY; }
    LONG toHostY(std::int32_t xY) const { return height() - 1 - xY; }
    // The host rectangle of an X rectangle (x, y: its top-left corner).
    RECTL toHost(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const
    {
        return RECTL { x, height() - (y + h), x + w, height() - y };
    }

    // A round trip: every request sent before it has been handled.
    void sync() const;

private:
    XConnection(xcb_connection_t* c, xcb_connection_t* pixels, xcb_screen_t* screen, std::string name);
    bool readableVisual(std::string& why) const;
    // The live check window of the running window manager, or none.
    xcb_window_t windowManagerCheck() const;

    xcb_connection_t* m_c;
    xcb_connection_t* m_pixels;
    xcb_screen_t* m_screen;
    std::string m_name;
    Atoms m_atoms;
    mutable std::atomic<int> m_width;
    mutable std::atomic<int> m_height;
};

// Frees an XCB reply at the end of a scope.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

} // namespace hx::x11
