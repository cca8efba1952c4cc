/*
 * Answers hit tests on foreign windows from the server's input shape, and hands wheel turns,
 * clicks and moves on to X11Display. A hit test works on its own copy of the table's entry and
 * waits for a reply from the server.
 */
#include "ForeignInput.h"

#include "X11Display.h"

#include <xcb/shape.h>

namespace hx::x11 {

bool ForeignInput::takesPointerAt(HWND hwnd, POINTL at)
{
    std::optional<ForeignWindow> w = m_display.foreign().find(hwnd);
    if (!w)
        return false;
    xcb_connection_t* c = m_display.connection().get();
    auto shape
        = reply(xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w->frame, XCB_SHAPE_SK_INPUT), nullptr));
    // With no reply, as when the frame has just vanished, the window counts as taking the point.
    if (!shape)
        return true;
    // The shape's rectangles start inside the border.
    std::int32_t x = at.x - w->border;
    // Host y counts up from the bottom row, X down from the top: with height 100 and border 2,
    // at.y 97 gives 0, the first row inside the border.
    std::int32_t y = w->height - 1 - at.y - w->border;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(shape.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
        if (x >= r[i].x && x < r[i].x + r[i].width && y >= r[i].y && y < r[i].y + r[i].height)
            return true;
    return false;
}

bool ForeignInput::scroll(HWND, WheelAxis axis, int clicks)
{
    // The handle is not passed on, here or in click(): the display gets only a position.
    return m_display.wheel(m_display.pointerPosition(), axis, clicks);
}

bool ForeignInput::click(HWND, POINTL at, int button)
{
    return m_display.click(at, button);
}

bool ForeignInput::place(HWND hwnd, LONG x, LONG y, ULONG flags)
{
    return m_display.placeForeign(hwnd, x, y, flags);
}

} // namespace hx::x11
