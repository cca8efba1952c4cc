#include "OwnWindows.h"

#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>

namespace hx::x11 {

OwnWindows::OwnWindows(const XConnection& x)
    : m_x(x)
    , m_shared(x.pixels())
    , m_keys(x)
{
    xcb_connection_t* c = m_x.get();
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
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

void OwnWindows::changed(HWND hwnd)
{
    SWP swp {};
    bool alive = WinIsWindow(0, hwnd) && WinQueryWindowPos(hwnd, &swp);
    bool visible = alive && WinIsWindowVisible(hwnd) && swp.cx > 0 && swp.cy > 0;
    bool onTop = alive && WinQueryWindow(HWND_DESKTOP, QW_TOP) == hwnd;
    xcb_connection_t* c = m_x.get();
    bool newlyShown = false;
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
            Shown shown;
            shown.window = xcb_generate_id(c);
            std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 1,
                XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                    | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW };
            xcb_create_window(c, XCB_COPY_FROM_PARENT, shown.window, m_x.root(), 0, 0, 1, 1, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, m_x.screen().root_visual,
                XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
            shown.gc = xcb_generate_id(c);
            xcb_create_gc(c, shown.gc, shown.window, 0, nullptr);
            it = m_windows.emplace(hwnd, shown).first;
        }
        Shown& s = it->second;
        // X has no empty windows: an empty host window is an unmapped one.
        s.width = std::max<LONG>(swp.cx, 1);
        s.height = std::max<LONG>(swp.cy, 1);
        std::int32_t top = m_x.height() - (swp.y + s.height);
        std::uint32_t geometry[] = { std::uint32_t(swp.x), std::uint32_t(top), std::uint32_t(s.width),
            std::uint32_t(s.height), XCB_STACK_MODE_ABOVE };
        std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
            | XCB_CONFIG_WINDOW_HEIGHT | (onTop ? XCB_CONFIG_WINDOW_STACK_MODE : 0);
        xcb_configure_window(c, s.window, mask, geometry);
        if (visible && !s.mapped)
            xcb_map_window(c, s.window);
        if (!visible && s.mapped)
            xcb_unmap_window(c, s.window);
        newlyShown = visible && !s.mapped;
        s.mapped = visible;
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
        if (it == m_windows.end() || !it->second.mapped)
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
    for (const auto& [hwnd, shown] : m_windows)
        xcb_xfixes_set_window_shape_region(m_x.get(), shown.window, XCB_SHAPE_SK_INPUT, 0, 0,
            through ? m_emptyRegion : std::uint32_t(XCB_XFIXES_REGION_NONE));
    xcb_flush(m_x.get());
}

} // namespace hx::x11
