// The window messages and codes the second device delivers to the action
// windows, the event bits of its event record, and the message that stops
// the server.
#pragma once

#include <halvix/types.h>
#include <halvix/window.h>

#include <cstdint>

// Asks the server's control window to stop the server: the server posts it
// itself, the reader when the driver's event semaphore fails.
inline constexpr ULONG WM_STOPSERVER = 2001;

inline constexpr ULONG UM_DEVICE_BUTTON = 4196; // 0x1064, mp1 one of the codes below
inline constexpr ULONG UM_DEVICE_MOTION = 4197; // 0x1065, mp1 deltas, mp2 virtual position

// Codes of UM_DEVICE_BUTTON besides the window system's button messages
// (WM_BUTTON1CLICK, WM_BUTTON2CLICK, WM_BUTTON1DBLCLK, WM_BUTTON2DBLCLK).
inline constexpr ULONG SCROLLCMD_LEFT = 4251;
inline constexpr ULONG SCROLLCMD_RIGHT = 4252;
inline constexpr ULONG SCROLLCMD_UP = 4253;
inline constexpr ULONG SCROLLCMD_DOWN = 4254;

// Event bits: button i owns the four bits from bit 4*i upward.
inline constexpr std::uint32_t STATE_BUTTON1_DOWN = 0x0001;
inline constexpr std::uint32_t STATE_BUTTON1_UP = 0x0002;
inline constexpr std::uint32_t STATE_BUTTON1_CLICK = 0x0004;
inline constexpr std::uint32_t STATE_BUTTON1_DBLCLK = 0x0008;
inline constexpr std::uint32_t STATE_BUTTON2_DOWN = 0x0010;
inline constexpr std::uint32_t STATE_BUTTON2_UP = 0x0020;
inline constexpr std::uint32_t STATE_BUTTON2_CLICK = 0x0040;
inline constexpr std::uint32_t STATE_BUTTON2_DBLCLK = 0x0080;
inline constexpr std::uint32_t STATE_CHORD = 0x4000;
inline constexpr std::uint32_t STATE_MOTION = 0x8000;

constexpr std::uint32_t stateBit(int button, int bit)
{
    return 1u << (4 * button + bit);
}
