// The display side on a Wayland compositor with the wlroots protocols
// (sway among them): the outputs' layout is the screen, its pixels come by
// screencopy, the host's own top-level windows are overlay layer surfaces,
// wheel clicks and clicks go through a virtual pointer of our own, and the
// ordinary pointer is known over our surfaces and otherwise by a probe.
// Other clients' windows come from WaylandWindows (sway's IPC, or one
// pseudo-window).
#pragma once

#include "EventThread.h"
#include "OwnWindows.h"
#include "Outputs.h"
#include "PointerWatch.h"
#include "Probe.h"
#include "ScreenCopy.h"
#include "VirtualPointer.h"
#include "WaylandConnection.h"
#include "WaylandWindows.h"

#include <halvix/host/DisplaySide.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace hx::wayland {

class WaylandDisplay final : public DisplaySide, public WindowDisplay {
public:
    // Connects, reads the outputs and starts the backend's threads; null
    // with a one-line reason when the compositor cannot be used.
    static std::unique_ptr<WaylandDisplay> open(std::string& error);
    ~WaylandDisplay() override;

    Capabilities capabilities() const override;
    std::string name() const override { return "wayland"; }
    SIZEL screenSize() const override;
    bool readScreen(const RECTL& area, std::uint32_t* pixels) const override;
    POINTL pointerPosition() const override;
    POINTL lastPointerPosition() const override;
    void setPointerPosition(POINTL point) override;
    ULONG pointerButtons() const override;
    void ownWindowChanged(HWND hwnd) override;
    void ownWindowPainted(HWND hwnd) override;

    // What the foreign windows borrow.
    Layout layout() const override;
    bool wheel(WheelAxis axis, int clicks) override;
    bool click(POINTL at, int button) override;

    // Wheel clicks (positive up or right) at the host point, the cursor
    // moved there and back only when it is elsewhere.
    bool wheelAt(POINTL at, WheelAxis axis, int clicks);

private:
    WaylandDisplay(std::unique_ptr<WaylandConnection> c, Outputs outputs);
    // The layout point of the cursor as last known.
    void cursor(int* x, int* y) const;

    std::unique_ptr<WaylandConnection> m_c;
    Outputs m_outputs;
    std::unique_ptr<EventThread> m_events;
    std::unique_ptr<VirtualPointer> m_device;
    std::unique_ptr<PointerWatch> m_pointer;
    std::unique_ptr<Probe> m_probe;
    std::unique_ptr<OwnWindows> m_own;
    mutable std::unique_ptr<ScreenCopy> m_screen;
    std::unique_ptr<WaylandWindows> m_windows;
    // The last query of the pointer's position, for the pause that a probe
    // waits for (steady clock, nanoseconds).
    mutable std::atomic<std::int64_t> m_lastQuery { 0 };
    mutable std::mutex m_probeLock;
    // Clicks passed on, one at a time.
    std::mutex m_clickLock;
};

} // namespace hx::wayland
