// Input for the foreign windows, on the backend's host thread only: scroll
// commands as wheel clicks, hit tests by input shape, and the clicks the
// magnifier passes on.
#pragma once

#include <halvix/window.h>

namespace hx::x11 {

class X11Display;

class ForeignInput {
public:
    explicit ForeignInput(X11Display& display)
        : m_display(display)
    {
    }

    // WM_VSCROLL / WM_HSCROLL: a line is one wheel click where the
    // ordinary pointer is, a page [Display] WheelClicksPerPage clicks.
    void scroll(bool vertical, USHORT command);
    // WM_HITTEST: transparent where the window's input shape leaves the
    // point (window coordinates) out.
    MRESULT hitTest(HWND hwnd, MPARAM position);
    // A button message sent to the window (the magnifier passes clicks on
    // so): a down and the up after it become one press and release at the
    // point of the down, once the real button is up; every other button
    // message sends nothing, the application makes those itself.
    void passedOn(HWND hwnd, ULONG msg, MPARAM position);

private:
    struct Held {
        bool down = false;
        POINTL at {};
    };
    void waitForRealButtonUp(int button);

    X11Display& m_display;
    Held m_held[2];
};

MRESULT foreignWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace hx::x11
