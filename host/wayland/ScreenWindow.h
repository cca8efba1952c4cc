// Other clients' windows on a compositor that lists none (no sway IPC):
// one foreign window covering the screen stands for whatever is under the
// cursor. The wheel and clicks reach that through the display; it cannot be
// moved, so a move is refused at the grab.
#pragma once

#include "DetachableOps.h"
#include "WaylandWindows.h"
#include "WindowsThread.h"

#include <atomic>
#include <memory>
#include <string>

namespace hx::wayland {

class ScreenWindow final : public WaylandWindows, public ForeignWindowOps {
public:
    // The window's class.
    static constexpr const char* kClassName = "wayland:screen";

    // `why`: what keeps the window list away ("no SWAYSOCK", the reason
    // sway's IPC could not be used).
    ScreenWindow(WindowDisplay& display, std::string why);
    ~ScreenWindow() override;

    bool listsWindows() const override { return false; }
    bool movesWindows() const override { return false; }
    std::string source() const override { return "no window list (" + m_why + ")"; }
    void start() override;
    void layoutChanged() override;

    bool takesPointerAt(HWND hwnd, POINTL at) override;
    bool scroll(HWND hwnd, WheelAxis axis, int clicks) override;
    bool click(HWND hwnd, POINTL at, int button) override;
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override;
    bool movable(HWND hwnd) const override;

private:
    RECTL screen() const;

    WindowDisplay& m_display;
    std::string m_why;
    std::shared_ptr<DetachableOps> m_ops;
    std::unique_ptr<WindowsThread> m_thread;
    std::atomic<HWND> m_window { 0 };
};

} // namespace hx::wayland
