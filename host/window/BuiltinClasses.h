// The window system's own classes: the frame ("#1") and the scroll bar
// ("#8"), and the frame's layout of its controls.
#pragma once

#include <halvix/window.h>

namespace hx::win {

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Places the client and scroll bars of a frame inside its borders.
void layoutFrame(HWND frame);
// The width of the border that the frame creation flags ask for.
LONG frameBorder(ULONG frameFlags);

// Scroll bars are this thick.
inline constexpr LONG ScrollBarSize = 16;
// Height of a frame's title bar.
inline constexpr LONG TitleBarHeight = 20;
// Border sizes (system values 4/5, 26/27, 28/29).
inline constexpr LONG SizeBorder = 4;
inline constexpr LONG ThinBorder = 1;
inline constexpr LONG DialogBorder = 3;

} // namespace hx::win
