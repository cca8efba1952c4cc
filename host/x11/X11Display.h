// The display side on an X server: the root window of the default screen is
// HWND_DESKTOP, the core pointer is the ordinary pointer, the other
// clients' top-level windows are foreign host windows, and the host's own
// top-level windows are override-redirect X windows.
#pragma once

#include "ForeignInput.h"
#include "ForeignMoves.h"
#include "ForeignTable.h"
#include "OwnWindows.h"
#include "SharedPicture.h"
#include "XBell.h"
#include "XConnection.h"

#include <halvix/host/DisplaySide.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace hx::x11 {

class EventThread;

class X11Display final : public DisplaySide {
public:
    // Connects, reads the tree and starts the backend's threads; null with
    // a one-line reason when the server cannot be used.
    static std::unique_ptr<X11Display> open(std::string& error);
    ~X11Display() override;

    std::string name() const override { return "x11"; }
    SIZEL screenSize() const override;
    bool readScreen(const RECTL& area, std::uint32_t* pixels) const override;
    POINTL pointerPosition() const override;
    void setPointerPosition(POINTL point) override;
    ULONG pointerButtons() const override;
    void ownWindowChanged(HWND hwnd) override;
    void ownWindowPainted(HWND hwnd) override;
    bool ringBell(ULONG frequency, ULONG duration) override { return m_bell.ring(frequency, duration); }

    const XConnection& connection() const { return *m_x; }
    OwnWindows& own() { return m_own; }
    ForeignTable& foreign() { return m_foreign; }
    // Wheel clicks (positive: up or right) at the point, the pointer
    // coming back when it was elsewhere.
    bool wheel(POINTL at, WheelAxis axis, int clicks);
    // One press and release of `button` (1 to 3) at the point, through our
    // own windows; the pointer comes back.
    bool click(POINTL at, int button);
    // WinSetWindowPos of a foreign window (ForeignWindowOps::place).
    bool placeForeign(HWND hwnd, LONG x, LONG y, ULONG flags);
    // What the window manager offers, read again with every tree change.
    void readWindowManager();

private:
    explicit X11Display(std::unique_ptr<XConnection> x);
    void fakeMotion(std::int32_t x, std::int32_t y) const;
    void fakeButton(std::uint8_t button) const;
    bool queryPointer(std::int32_t* x, std::int32_t* y, std::uint16_t* mask) const;

    std::unique_ptr<XConnection> m_x;
    OwnWindows m_own;
    std::shared_ptr<ForeignInput> m_input;
    ForeignTable m_foreign;
    std::unique_ptr<EventThread> m_events;
    ForeignMoves m_moves;
    XBell m_bell;
    // Reads of the screen through shared memory, one at a time.
    mutable std::mutex m_readLock;
    mutable SharedPicture m_reader;
};

} // namespace hx::x11
