// How the window system's own classes look: the frame's border and title
// bar, the scroll bar's arrows, shaft and slider. A plain look of our own:
// flat faces, one-pixel edges, a blue title strip with white text.
#pragma once

#include "Window.h"

#include <halvix/window.h>

namespace hx::win {

// 0xRRGGBB colours of the built-in classes.
inline constexpr ULONG FrameEdgeColour = 0x3A4650;
inline constexpr ULONG FrameFaceColour = 0xC9CFD6;
inline constexpr ULONG TitleBarColour = 0x2E5C8A;
inline constexpr ULONG TitleTextColour = 0xFFFFFF;
inline constexpr ULONG ShaftColour = 0xE4E7EB;
inline constexpr ULONG ArrowFaceColour = 0xC9CFD6;
inline constexpr ULONG ArrowEdgeColour = 0x8A949E;
inline constexpr ULONG ArrowColour = 0x3A4650;
inline constexpr ULONG SliderColour = 0x7D8994;

// Space between the title bar's left end and its text.
inline constexpr LONG TitleTextInset = 6;
// The slider leaves this much of the shaft free on both long sides.
inline constexpr LONG SliderInset = 2;
// A slider never gets shorter than this (unless the shaft is).
inline constexpr LONG MinimumSlider = 8;

// Where a scroll bar's parts lie along its length, in pixels from its
// bottom (vertical) or left (horizontal) end; the slider is
// [sliderStart, sliderEnd), empty when the bar shows none.
struct ScrollBarLayout {
    LONG arrow = 0;
    LONG sliderStart = 0;
    LONG sliderEnd = 0;
};
ScrollBarLayout scrollBarLayout(LONG length, bool vertical, const ScrollBarState& state);

// Paint the window in answer to WM_PAINT, through the registered painter
// (WindowPainter.h).
void paintFrame(HWND frame, ULONG frameFlags);
void paintScrollBar(HWND bar, bool vertical, const ScrollBarState& state);

} // namespace hx::win
