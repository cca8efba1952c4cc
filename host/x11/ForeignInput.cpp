/*
 * Messages sent to a foreign window's host window end here. foreignWindowProc fetches the current
 * X11 display for each message and passes scroll commands, hit tests and button messages to its
 * ForeignInput, which asks the X server or injects wheel turns and clicks. Only the button path
 * keeps state between messages: a down stores a desktop point in m_held, and the up that follows
 * uses it once.
 */
#include "ForeignInput.h"

#include "X11Display.h"

#include <xcb/shape.h>

#include <chrono>
#include <thread>

namespace hx::x11 {

void ForeignInput::scroll(bool vertical, USHORT command)
{
    int page = m_display.wheelClicksPerPage();
    int clicks = 0;
    // Up and right are positive; 1 and 2 are lines, 3 and 4 pages, and
    // the horizontal commands run left (1, 3) to right (2, 4).
    switch (command) {
    case SB_LINEUP:
        clicks = vertical ? 1 : -1;
        break;
    case SB_LINEDOWN:
        clicks = vertical ? -1 : 1;
        break;
    case SB_PAGEUP:
        clicks = vertical ? page : -page;
        break;
    case SB_PAGEDOWN:
        clicks = vertical ? -page : page;
        break;
    default:
        return;
    }
    m_display.injectWheel(m_display.pointerPosition(),
        vertical ? DisplaySide::WheelAxis::Vertical : DisplaySide::WheelAxis::Horizontal, clicks);
}

MRESULT ForeignInput::hitTest(HWND hwnd, MPARAM position)
{
    std::optional<ForeignWindow> w = m_display.foreign().find(hwnd);
    if (!w)
        return HT_TRANSPARENT;
    xcb_connection_t* c = m_display.connection().get();
    auto shape
        = reply(xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w->frame, XCB_SHAPE_SK_INPUT), nullptr));
    // Without a shape to test, the whole window counts as hit.
    if (!shape)
        return HT_NORMAL;
    // The shape's rectangles start inside the border.
    std::int32_t x = SHORT1FROMMP(position) - w->border;
    // Host rows count up from the bottom edge, shape rows down from inside the top border. With
    // height 100 and border 2, host y 97 gives 100 - 1 - 97 - 2 = 0, the first row inside the
    // border.
    std::int32_t y = w->height - 1 - SHORT2FROMMP(position) - w->border;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(shape.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
        if (x >= r[i].x && x < r[i].x + r[i].width && y >= r[i].y && y < r[i].y + r[i].height)
            return HT_NORMAL;
    return HT_TRANSPARENT;
}

// The user's own release comes first; a bounded wait keeps a stuck button
// from holding the backend.
void ForeignInput::waitForRealButtonUp(int button)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    ULONG bit = button == 1 ? 1u : 2u;
    // A failed pointer query reads as no buttons, which also ends the wait. After two seconds the
    // caller clicks even if the button is still held.
    while ((m_display.pointerButtons() & bit) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ForeignInput::passedOn(HWND hwnd, ULONG msg, MPARAM position)
{
    bool down = msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN;
    bool up = msg == WM_BUTTON1UP || msg == WM_BUTTON2UP;
    if (!down && !up)
        return;
    int button = msg == WM_BUTTON1DOWN || msg == WM_BUTTON1UP ? 1 : 2;
    Held& held = m_held[button - 1];
    if (down) {
        POINTL at { SHORT1FROMMP(position), SHORT2FROMMP(position) };
        // Mapped at the down, because the window may move before the up. If the mapping fails, the
        // up sends nothing.
        held.down = WinMapWindowPoints(hwnd, HWND_DESKTOP, &at, 1) != FALSE;
        held.at = at;
        return;
    }
    if (!held.down)
        return;
    // Cleared before the wait, so that a second up without a new down does not click again.
    held.down = false;
    waitForRealButtonUp(button);
    m_display.injectClick(held.at, button);
}

MRESULT foreignWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* display = dynamic_cast<X11Display*>(&displaySide());
    if (!display)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    ForeignInput& input = display->input();
    switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        input.scroll(msg == WM_VSCROLL, SHORT2FROMMP(mp2));
        return 0;
    case WM_HITTEST:
        return input.hitTest(hwnd, mp1);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    // These are reported as handled but inject nothing, which keeps them from the default
    // procedure.
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON1CLICK:
    case WM_BUTTON2CLICK:
    case WM_CHORD:
    case WM_SINGLESELECT:
    case WM_CONTEXTMENU:
    case WM_OPEN:
        input.passedOn(hwnd, msg, mp1);
        return TRUE;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace hx::x11
