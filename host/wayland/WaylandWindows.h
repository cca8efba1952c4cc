// The other clients' windows on a Wayland compositor, as the Wayland display
// side gets them. Wayland itself gives a client no other client's window, so
// what the host can know depends on the compositor:
// - sway: its IPC (SWAYSOCK) lists every view with its rectangle, class,
//   pid, floating or tiled, fullscreen and stacking, moves floating views
//   and raises any; each view is a foreign window of the host.
// - any other compositor: one foreign window covering the screen stands for
//   whatever is under the cursor; it scrolls and takes clicks where the
//   cursor is, and cannot be moved.
// The display side lends the windows its input (the virtual pointer) and
// its layout; the windows live on a host thread of their own and follow the
// compositor's events, never a timer.
#pragma once

#include <halvix/host/DisplaySide.h>
#include <halvix/window.h>

#include <cstdint>
#include <memory>
#include <string>

namespace hx::wayland {

// The outputs' bounding box in the compositor's layout coordinates (origin
// top left, y downward). The host's screen is this box with its origin at
// the bottom left, y upward.
struct Layout {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the display side lends the foreign windows. Called from the windows'
// host thread; never while the caller holds a host lock.
class WindowDisplay {
public:
    virtual ~WindowDisplay() = default;
    virtual Layout layout() const = 0;
    // Wheel clicks to whatever is under the cursor (the host's sign:
    // positive up or right). False when the display cannot send them.
    virtual bool wheel(DisplaySide::WheelAxis axis, int clicks) = 0;
    // One press and release of `button` (1 to 3) at the host point, the
    // cursor ending where it was. False when the display cannot do it.
    virtual bool click(POINTL at, int button) = 0;
};

class WaylandWindows {
public:
    // sway's windows when SWAYSOCK names a socket that answers as sway,
    // otherwise the one pseudo-window. Nothing is made before start().
    static std::unique_ptr<WaylandWindows> open(WindowDisplay& display);
    // Stops following the compositor and destroys the foreign windows.
    virtual ~WaylandWindows() = default;

    // What the windows offer the display's capability table: other
    // clients' windows with their geometry and stacking; moving and raising
    // them.
    virtual bool listsWindows() const = 0;
    virtual bool movesWindows() const = 0;
    // Where the windows come from, for the lines that name what is missing
    // ("sway's IPC", "no window list").
    virtual std::string source() const = 0;

    // Makes the foreign windows of the present state and follows the
    // compositor from then on; returns once they exist.
    virtual void start() = 0;
    // The outputs changed: the host's coordinates of every window move.
    virtual void layoutChanged() = 0;

    // Before a lookup of the window at a point after a pause, where the
    // windows may have changed with no event telling (sway sends none when
    // a floating window is moved): askRefresh starts reading them again at
    // once, on the windows' thread, and gives a ticket; awaitRefresh waits,
    // within a limit, until a reading begun after that ask has been applied.
    // Ticket 0 asks nothing; so do the defaults, for windows that cannot go
    // stale.
    virtual std::uint64_t askRefresh() { return 0; }
    virtual void awaitRefresh(std::uint64_t /*ticket*/) { }
};

} // namespace hx::wayland
