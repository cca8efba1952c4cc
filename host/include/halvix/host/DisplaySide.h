// The display side of the window system: everything that differs between
// the embedded screen of a process and a real one (an X server).
//
// The window core keeps the host's windows, queues and messages the same
// whichever display it runs on, and asks the display side of the process
// for the rest:
// - the screen: its size, and its pixels where the display has pixels of
//   its own (the embedded desktop composes the screen from its windows'
//   surfaces instead);
// - the ordinary pointer: its position and the buttons held;
// - the top-level windows of other clients ("foreign" windows): a display
//   side makes each a host window through createForeignWindow()
//   (ForeignWindow.h) with the operations the display does for it (hit
//   test, wheel, click, place), and keeps its geometry, visibility and
//   stacking up to date;
// - the host's own top-level windows: the display side hears of every
//   change (shown, hidden, moved, sized, raised, painted, destroyed) and
//   shows them on the real screen;
// - the loss of the display, which is a system shutdown
//   (requestSystemShutdown).
//
// Coordinates are the host's: origin at the bottom left of the screen, y
// upward. A display side converts to its own.
//
// Threads: every member may be called from any thread at any time; a
// display side answers without waiting for the host's window procedures
// (it must not send messages while the caller may hold a host lock).
#pragma once

#include <halvix/host/ForeignWindow.h>
#include <halvix/window.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx {

class DisplaySide {
public:
    virtual ~DisplaySide() = default;

    // What the display can do. An action that needs what its display lacks
    // says so once and does what the display allows; the window core
    // refuses what the display cannot serve (the desktop's presentation
    // space without the screen's pixels, a top-level window of our own that
    // cannot be placed, a move of a window the display cannot move).
    struct Capabilities {
        // Where the ordinary pointer is: known at all times, found out when
        // asked (a probe), or never known.
        enum class PointerPosition { Always, OnRequest, Never };
        PointerPosition pointerPosition = PointerPosition::Always;
        // The ordinary pointer's buttons held (pointerButtons).
        bool buttonsHeld = true;
        // The screen's pixels, from the display or composed by the host.
        bool readsScreen = true;
        // Our own top-level windows shown at absolute positions.
        bool placesOwnWindows = true;
        // Other clients' windows, with their geometry and stacking.
        bool listsWindows = true;
        // Moving and raising them.
        bool movesWindows = true;
    };
    virtual Capabilities capabilities() const;
    // The display's name in the lines that say what it lacks ("x11",
    // "wayland"): the backend's registered name.
    virtual std::string name() const = 0;

    // The screen (SV_CXSCREEN, SV_CYSCREEN, HWND_DESKTOP's size).
    virtual SIZEL screenSize() const = 0;
    // The screen's pixels in `area` (inside the screen), bottom row first,
    // 0x00RRGGBB, into `pixels` (width x height of the area). False when the
    // display keeps no pixels of its own: the host then composes the screen
    // from the surfaces of its windows.
    virtual bool readScreen(const RECTL& area, std::uint32_t* pixels) const;

    // The ordinary pointer.
    virtual POINTL pointerPosition() const = 0;
    // Its position as last known, without asking the display anew: what
    // every posted message is stamped with. A display that must go out of
    // its way to learn the position (a probe) answers from what it knows.
    virtual POINTL lastPointerPosition() const { return pointerPosition(); }
    virtual void setPointerPosition(POINTL point) = 0;
    // The ordinary pointer's buttons held now: bit 0 button 1, bit 1
    // button 2, bit 2 button 3.
    virtual ULONG pointerButtons() const = 0;

    // The axes of a wheel (ForeignWindow.h).
    using WheelAxis = hx::WheelAxis;

    // One of the host's own top-level windows changed (created, shown,
    // hidden, moved, sized, restacked or destroyed: WinIsWindow tells), or
    // was painted.
    virtual void ownWindowChanged(HWND hwnd);
    virtual void ownWindowPainted(HWND hwnd);

    // An audible beep on the display's own bell, with its pitch (Hz) and
    // duration (ms); false when the display has no bell (the embedded
    // desktop's beeps go to the terminal).
    virtual bool ringBell(ULONG frequency, ULONG duration);
};

// The bell of the process's display side, as the kernel's audible DosBeep
// asks for it (Bell.h); the assembly registers it.
bool ringDisplayBell(ULONG frequency, ULONG duration);

// The display side of this process (the embedded one unless replaced).
DisplaySide& displaySide();
// Replaces the display side; null restores the embedded one. Display sides
// stay alive once made, so a reference handed out earlier stays good.
void setDisplaySide(std::unique_ptr<DisplaySide> side);

// Display backends by name ("embedded" is built in). A factory gives the
// display side, or null with a one-line reason in `error`.
using DisplayFactory = std::unique_ptr<DisplaySide> (*)(std::string& error);
void registerDisplayBackend(const std::string& name, DisplayFactory factory);
// The backend asked for: HALVIX_DISPLAY, else [Display] Backend of
// system.ini, else "embedded".
std::string configuredDisplayBackend();
// Installs the configured backend (the window system does this when the
// process makes its first message queue). A backend that cannot start
// prints its reason as one line on standard error and ends the process with
// exit status 1.
void startConfiguredDisplay();

// The system shutdown: WM_QUIT to every queue that has not cancelled it, as
// SIGTERM does. The display being lost is one.
void requestSystemShutdown();

} // namespace hx
