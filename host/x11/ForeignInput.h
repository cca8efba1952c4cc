// What the X server does for the foreign windows: wheel clicks and clicks
// through XTEST, hit tests by input shape, moves and raises through the
// window manager where there is one.
#pragma once

#include <halvix/host/ForeignWindow.h>

namespace hx::x11 {

class X11Display;

class ForeignInput final : public ForeignWindowOps {
public:
    explicit ForeignInput(X11Display& display)
        : m_display(display)
    {
    }

    // Transparent where the window's input shape leaves the point out.
    bool takesPointerAt(HWND hwnd, POINTL at) override;
    // Wheel clicks where the ordinary pointer is.
    bool scroll(HWND hwnd, WheelAxis axis, int clicks) override;
    bool click(HWND hwnd, POINTL at, int button) override;
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override;

private:
    X11Display& m_display;
};

} // namespace hx::x11
