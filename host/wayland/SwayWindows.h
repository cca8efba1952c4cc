// sway's views as foreign windows, through its IPC: one connection for
// requests (GET_TREE, RUN_COMMAND), one subscribed to window and workspace
// events, read by a thread of its own that wakes only for them. The tree is
// read again after each burst of events, after each move or raise of ours,
// and when the display side is asked where the pointer is after a pause
// (sway sends no event when a floating window moves, whoever moves it: a
// drag with the ordinary mouse or a command), never on a timer.
#pragma once

#include "DetachableOps.h"
#include "SwayIpc.h"
#include "SwayTree.h"
#include "WaylandWindows.h"
#include "WindowsThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace hx::wayland {

class SwayWindows final : public WaylandWindows, public ForeignWindowOps {
public:
    // Null with a one-line reason when the socket does not answer as sway.
    static std::unique_ptr<SwayWindows> connect(WindowDisplay& display, const std::string& socket, std::string& error);
    ~SwayWindows() override;

    bool listsWindows() const override { return true; }
    bool movesWindows() const override { return true; }
    std::string source() const override { return "sway's IPC"; }
    void start() override;
    void layoutChanged() override;
    std::uint64_t askRefresh() override;
    void awaitRefresh(std::uint64_t ticket) override;

    // The operations of every view's host window.
    bool takesPointerAt(HWND hwnd, POINTL at) override;
    bool scroll(HWND hwnd, WheelAxis axis, int clicks) override;
    bool click(HWND hwnd, POINTL at, int button) override;
    // SWP_MOVE: `[con_id=N] move absolute position X Y`; SWP_ZORDER:
    // `[con_id=N] focus`. False when sway refuses one of them.
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override;
    // Floating and not fullscreen: sway moves nothing else to a position.
    bool movable(HWND hwnd) const override;

private:
    SwayWindows(WindowDisplay& display, std::unique_ptr<SwayIpc> commands, std::unique_ptr<SwayIpc> events);
    std::optional<SwayView> viewOf(HWND hwnd) const;
    RECTL toHost(const SwayView& v) const;
    // On the windows' thread.
    void resync();
    void destroyAll();
    void readEvents();
    void askForResync();
    void refresh();

    WindowDisplay& m_display;
    std::unique_ptr<SwayIpc> m_commands;
    std::unique_ptr<SwayIpc> m_events;
    std::shared_ptr<DetachableOps> m_ops;
    std::unique_ptr<WindowsThread> m_thread;
    std::thread m_reader;
    // Written to end the reader's wait.
    int m_wake[2] = { -1, -1 };
    std::atomic<bool> m_resyncAsked { false };
    // Refreshes asked for and the last one applied, by ticket.
    std::mutex m_refreshLock;
    std::condition_variable m_refreshed;
    std::uint64_t m_refreshAsked = 0;
    std::uint64_t m_refreshDone = 0;
    struct Known {
        HWND hwnd = 0;
        SwayView view;
    };
    mutable std::mutex m_lock;
    std::map<std::int64_t, Known> m_views;
};

} // namespace hx::wayland
