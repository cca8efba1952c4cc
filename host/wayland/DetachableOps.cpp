/*
 * Forwards window operations to a target that can be cut off while other threads call. Each
 * operation holds the lock shared from the null check until the target returns, so detach() cannot
 * clear the pointer in between. After that they all answer false.
 */
#include "DetachableOps.h"

#include <mutex>

namespace hx::wayland {

void DetachableOps::detach()
{
    // Never call this from inside a forwarded operation: that thread still holds the lock shared.
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_target = nullptr;
}

bool DetachableOps::takesPointerAt(HWND hwnd, POINTL at)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_target && m_target->takesPointerAt(hwnd, at);
}

bool DetachableOps::scroll(HWND hwnd, WheelAxis axis, int clicks)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_target && m_target->scroll(hwnd, axis, clicks);
}

bool DetachableOps::click(HWND hwnd, POINTL at, int button)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_target && m_target->click(hwnd, at, button);
}

bool DetachableOps::place(HWND hwnd, LONG x, LONG y, ULONG flags)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_target && m_target->place(hwnd, x, y, flags);
}

bool DetachableOps::movable(HWND hwnd) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_target && m_target->movable(hwnd);
}

} // namespace hx::wayland
