// The operations the window core keeps for a foreign window, handed on to
// the windows object that made it until that object goes: the core may hold
// them a moment longer (a message being handled, a move on another thread),
// and afterwards they answer as for a window that is gone.
#pragma once

#include <halvix/host/ForeignWindow.h>

#include <shared_mutex>

namespace hx::wayland {

class DetachableOps final : public ForeignWindowOps {
public:
    explicit DetachableOps(ForeignWindowOps& target)
        : m_target(&target)
    {
    }
    // From now on nothing reaches the target; waits for a call in progress.
    void detach();

    bool takesPointerAt(HWND hwnd, POINTL at) override;
    bool scroll(HWND hwnd, WheelAxis axis, int clicks) override;
    bool click(HWND hwnd, POINTL at, int button) override;
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override;
    bool movable(HWND hwnd) const override;

private:
    // Shared for the whole of a call, so calls from several threads go
    // together while detach() waits for them to end.
    mutable std::shared_mutex m_lock;
    ForeignWindowOps* m_target;
};

} // namespace hx::wayland
