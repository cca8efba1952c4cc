#include "XBell.h"

#include <algorithm>

namespace hx::x11 {

namespace {

// The keyboard control's pitch and duration are 16-bit signed values.
constexpr ULONG kLargest = 32767;

} // namespace

bool XBell::ring(ULONG frequency, ULONG duration) const
{
    xcb_connection_t* c = m_x.pixels();
    std::lock_guard<std::mutex> guard(m_lock);
    auto before = reply(xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr));
    if (!before)
        return false;
    constexpr std::uint32_t kMask = XCB_KB_BELL_PITCH | XCB_KB_BELL_DURATION;
    std::uint32_t beep[] = { std::min(frequency, kLargest), std::min(duration, kLargest) };
    std::uint32_t kept[] = { before->bell_pitch, before->bell_duration };
    xcb_change_keyboard_control(c, kMask, beep);
    // 0: the user's own bell volume.
    xcb_bell(c, 0);
    xcb_change_keyboard_control(c, kMask, kept);
    xcb_flush(c);
    return true;
}

} // namespace hx::x11
