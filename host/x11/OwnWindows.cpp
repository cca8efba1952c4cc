#include "OwnWindows.h"

#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

namespace hx::x11 {

namespace {

// How far beyond the screen's top-left corner a hidden window of ours waits:
// farther than a compositing manager's shadow of it would reach.
constexpr std::int32_t kParkedMargin = 256;

xcb_intern_atom_cookie_t askAtom(xcb_connection_t* c, const char* name)
{
    return xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
}

xcb_atom_t atomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie)
{
    auto r = reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

OwnWindows::OwnWindows(const XConnection& x)
    : m_x(x)
    , m_shared(x.pixels())
    , m_keys(x)
{
    xcb_connection_t* c = m_x.get();
    auto type = askAtom(c, "_NET_WM_WINDOW_TYPE");
    auto desktop = askAtom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    auto xfixes = xcb_xfixes_query_version(c, 4, 0);
    m_windowType = atomOf(c, type);
    m_desktopType = atomOf(c, desktop);
    std::free(xcb_xfixes_query_version_reply(c, xfixes, nullptr));
    m_emptyRegion = xcb_generate_id(c);
    xcb_xfixes_create_region(c, m_emptyRegion, 0, nullptr);
}

void OwnWindows::forget(HWND hwnd)
{
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end())
        return;
    // A window destroyed under the pointer hears of no leaving.
    m_keys.left(hwnd);
    xcb_free_gc(m_x.get(), it->second.gc);
    xcb_destroy_window(m_x.get(), it->second.window);
    m_windows.erase(it);
}

OwnWindows::Shown OwnWindows::made()
{
    xcb_connection_t* c = m_x.get();
    Shown shown;
    shown.window = xcb_generate_id(c);
    std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 1,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
            | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, shown.window, m_x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        m_x.screen().root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    shown.gc = xcb_generate_id(c);
    xcb_create_gc(c, shown.gc, shown.window, 0, nullptr);
    // The compositing managers that draw shadows (picom, xcompmgr) draw
    // none under a desktop window without being configured to: the
    // magnifier reads the screen at its new place while it is still shown
    // and mends only its own rectangle from its last picture, so it took its
    // shadow into the picture at every move. Taking the screen with our
    // windows out of it whenever a compositing manager owns _NET_WM_CM_Sn
    // would instead hide the lens at every move and wait for the manager to
    // paint.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, shown.window, m_windowType, XCB_ATOM_ATOM, 32, 1, &m_desktopType);
    return shown;
}

void OwnWindows::changed(HWND hwnd)
{
    SWP swp {};
    bool alive = WinIsWindow(0, hwnd) && WinQueryWindowPos(hwnd, &swp);
    bool visible = alive && WinIsWindowVisible(hwnd) && swp.cx > 0 && swp.cy > 0;
    bool onTop = alive && WinQueryWindow(HWND_DESKTOP, QW_TOP) == hwnd;
    xcb_connection_t* c = m_x.get();
    bool newlyShown = false;
    bool created = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!alive) {
            forget(hwnd);
            xcb_flush(c);
            return;
        }
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) {
            if (!visible)
                return;
            it = m_windows.emplace(hwnd, made()).first;
            created = true;
        }
        Shown& s = it->second;
        // X has no empty windows: an empty host window is a hidden one.
        s.width = std::max<LONG>(swp.cx, 1);
        s.height = std::max<LONG>(swp.cy, 1);
        // A hidden window stays mapped, off the screen: a compositing
        // manager that fades (picom -f) fades a window out for some 400 ms
        // as it is unmapped and in as it is mapped again, and the magnifier
        // reads the screen 100 ms after hiding itself, so it took a ghost of
        // itself into every retake; a move is never faded.
        std::int32_t left = visible ? swp.x : -(s.width + kParkedMargin);
        std::int32_t top = visible ? m_x.height() - (swp.y + s.height) : -(s.height + kParkedMargin);
        std::uint32_t geometry[] = { std::uint32_t(left), std::uint32_t(top), std::uint32_t(s.width),
            std::uint32_t(s.height), XCB_STACK_MODE_ABOVE };
        std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
            | XCB_CONFIG_WINDOW_HEIGHT | (onTop ? XCB_CONFIG_WINDOW_STACK_MODE : 0);
        xcb_configure_window(c, s.window, mask, geometry);
        if (created)
            xcb_map_window(c, s.window);
        newlyShown = visible && !s.onScreen;
        s.onScreen = visible;
    }
    // Handled before the next reading of the screen on the other
    // connection: the magnifier reads what lies under it right after moving
    // or hiding itself.
    m_x.sync();
    if (newlyShown)
        paint(hwnd);
}

void OwnWindows::paint(HWND hwnd)
{
    xcb_window_t window;
    xcb_gcontext_t gc;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end() || !it->second.onScreen)
            return;
        window = it->second.window;
        gc = it->second.gc;
    }
    // Paints come from the painting thread and from exposures on the
    // backend's thread: the picture taken last must be the one put last.
    std::lock_guard<std::mutex> painting(m_paintLock);
    if (!captureWindow(hwnd, m_picture, true))
        return;
    if (!m_shared.put(window, gc, m_x.screen().root_depth, m_picture.width, m_picture.height, m_picture.pixels.data()))
        putPixels(window, gc, m_picture);
    // The picture is on the screen when the paint returns (and the shared
    // memory free for the next).
    m_x.syncPixels();
}

// A picture larger than one request goes in bands of rows.
void OwnWindows::putPixels(xcb_window_t window, xcb_gcontext_t gc, const ScreenImage& topDown)
{
    xcb_connection_t* c = m_x.pixels();
    const int width = topDown.width, height = topDown.height;
    std::size_t rowBytes = std::size_t(width) * 4;
    // The limit is counted in units of four bytes, and 64 bytes are kept back for the request
    // header. With a limit of 65535 units and a width of 1000, 262076 / 4000 gives bands of 65
    // rows, so a height of 150 goes as 65, 65 and 20.
    std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    int band = int(std::max<std::size_t>(1, maxBytes / rowBytes));
    for (int y0 = 0; y0 < height; y0 += band) {
        int n = std::min(band, height - y0);
        const std::uint32_t* rows = topDown.pixels.data() + std::size_t(y0) * std::size_t(width);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, std::uint16_t(width), std::uint16_t(n), 0,
            std::int16_t(y0), 0, m_x.screen().root_depth, std::uint32_t(std::size_t(n) * rowBytes),
            reinterpret_cast<const std::uint8_t*>(rows));
    }
}

// Takes m_lock, so neither this nor isOurs may be called with it held.
HWND OwnWindows::hostWindowOf(xcb_window_t window) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [hwnd, shown] : m_windows)
        if (shown.window == window)
            return hwnd;
    return 0;
}

void OwnWindows::replaceAll()
{
    std::vector<HWND> shown;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [hwnd, window] : m_windows)
            shown.push_back(hwnd);
    }
    for (HWND hwnd : shown)
        changed(hwnd);
}

void OwnWindows::passInputThrough(bool through)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Removing the region restores the default input shape. A flush is enough here: input injected
    // later on the same connection is handled after the shape change.
    for (const auto& [hwnd, shown] : m_windows)
        xcb_xfixes_set_window_shape_region(m_x.get(), shown.window, XCB_SHAPE_SK_INPUT, 0, 0,
            through ? m_emptyRegion : std::uint32_t(XCB_XFIXES_REGION_NONE));
    xcb_flush(m_x.get());
}

} // namespace hx::x11
