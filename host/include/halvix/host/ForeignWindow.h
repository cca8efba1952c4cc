// Other clients' top-level windows ("foreign" windows) in the window core.
//
// A display side makes each window of another client a host window, a child
// of HWND_DESKTOP, and hands the core the operations the display does for
// it. The core does the rest the same on every display:
// - two zero-size "#8" scroll bars (FID_VERTSCROLL, vertical, and
//   FID_HORZSCROLL), owned by the window, so the scrolling action's search
//   finds them and posts its commands to the window;
// - WM_VSCROLL and WM_HSCROLL as wheel clicks: a line command one click, a
//   page command [Display] WheelClicksPerPage clicks;
// - WM_HITTEST through the display's input shape;
// - the clicks the magnifier passes on (a button down and the up after it)
//   as one press and release at the point of the down, once the user's own
//   button is up;
// - WinSetWindowPos as a request to the display, WinQueryWindowPos from the
//   place the display reports.
#pragma once

#include <halvix/window.h>

#include <memory>
#include <string>
#include <vector>

namespace hx {

enum class WheelAxis { Vertical, Horizontal };

// What a display does for one of its foreign windows. Every member may be
// called from any thread (place() from whichever thread moves the window,
// the others from the window's own thread), never with a host lock held,
// and answers without waiting for the host's window procedures.
class ForeignWindowOps {
public:
    virtual ~ForeignWindowOps() = default;

    // Whether the window takes the pointer at `at`, in window coordinates
    // (origin at the lower-left corner of its outer rectangle).
    virtual bool takesPointerAt(HWND hwnd, POINTL at) = 0;
    // Wheel clicks (positive: up or right) to the window, delivered where
    // the display's wheel would go with the ordinary pointer where it is.
    // False when the display cannot send them.
    virtual bool scroll(HWND hwnd, WheelAxis axis, int clicks) = 0;
    // One press and release of `button` (1 to 3) at the screen point; the
    // ordinary pointer ends where it was. False when the display cannot.
    virtual bool click(HWND hwnd, POINTL at, int button) = 0;
    // WinSetWindowPos: SWP_MOVE puts the outer lower-left corner of the
    // window at (x, y), the same corner WinQueryWindowPos reports;
    // SWP_ZORDER raises it to the top. Asks the display without waiting
    // for it. False when the window is gone or the display refuses this
    // move (refused after the grab).
    virtual bool place(HWND hwnd, LONG x, LONG y, ULONG flags) = 0;
    // Whether the display can move this window at all (a tiled window, or
    // one standing for the whole screen, cannot): asked before a window is
    // taken hold of, so that it is refused at the grab.
    virtual bool movable(HWND hwnd) const;
};

// Makes the host window for another client's window, on the calling
// thread's queue, in the class `className` (registered on first use); its
// place (host coordinates, the outer rectangle) and visibility as the
// display has them. 0 when it cannot be made.
HWND createForeignWindow(
    const std::string& className, std::shared_ptr<ForeignWindowOps> ops, const RECTL& place, bool visible);
// The window's place and visibility as the display reports them; no
// messages are sent.
bool updateForeignWindow(HWND hwnd, const RECTL& place, bool visible);
// The display's stacking of the desktop's children, topmost first. The
// children not named keep their order above the named ones.
void restackDesktop(const std::vector<HWND>& topFirst);
bool isForeignWindow(HWND hwnd);
// Whether the window can be moved on this display: true for the host's
// own windows, the display's word for a foreign one; false for no window.
bool windowMovable(HWND hwnd);

} // namespace hx
