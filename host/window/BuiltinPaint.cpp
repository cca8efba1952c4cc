#include "BuiltinPaint.h"

#include "BuiltinClasses.h"

#include <halvix/graphics.h>

#include <algorithm>
#include <cstdint>

namespace hx::win {

namespace {

enum class Pointing { Up, Down, Left, Right };

void fill(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, ULONG rgb)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    RECTL r { x0, y0, x1, y1 };
    WinFillRect(hps, &r, RGB_COLOR(rgb));
}

// A one-pixel line around the inside of the rectangle.
void outline(HPS hps, const RECTL& r, ULONG rgb)
{
    fill(hps, r.xLeft, r.yBottom, r.xRight, r.yBottom + 1, rgb);
    fill(hps, r.xLeft, r.yTop - 1, r.xRight, r.yTop, rgb);
    fill(hps, r.xLeft, r.yBottom, r.xLeft + 1, r.yTop, rgb);
    fill(hps, r.xRight - 1, r.yBottom, r.xRight, r.yTop, rgb);
}

// A triangle of four rows, two to eight pixels wide, centred in the box;
// left out in a box too small to hold it with room around.
void triangle(HPS hps, const RECTL& box, Pointing pointing)
{
    constexpr LONG Rows = 4;
    LONG w = box.xRight - box.xLeft;
    LONG h = box.yTop - box.yBottom;
    if (std::min(w, h) < 2 * Rows + 2)
        return;
    LONG cx = box.xLeft + w / 2;
    LONG cy = box.yBottom + h / 2;
    for (LONG k = 0; k < Rows; ++k) {
        LONG half = k + 1;
        switch (pointing) {
        case Pointing::Up:
            fill(hps, cx - half, cy + 1 - k, cx + half, cy + 2 - k, ArrowColour);
            break;
        case Pointing::Down:
            fill(hps, cx - half, cy - 2 + k, cx + half, cy - 1 + k, ArrowColour);
            break;
        case Pointing::Right:
            fill(hps, cx + 1 - k, cy - half, cx + 2 - k, cy + half, ArrowColour);
            break;
        case Pointing::Left:
            fill(hps, cx - 2 + k, cy - half, cx - 1 + k, cy + half, ArrowColour);
            break;
        }
    }
}

void arrowButton(HPS hps, const RECTL& box, Pointing pointing)
{
    fill(hps, box.xLeft, box.yBottom, box.xRight, box.yTop, ArrowFaceColour);
    outline(hps, box, ArrowEdgeColour);
    triangle(hps, box, pointing);
}

void titleBar(HPS hps, HWND frame, const RECTL& strip)
{
    fill(hps, strip.xLeft, strip.yBottom, strip.xRight, strip.yTop, TitleBarColour);
    char title[256];
    LONG length = WinQueryWindowText(frame, sizeof title, title);
    // Only whole characters that fit between the insets; the rest is cut.
    LONG room = (strip.xRight - strip.xLeft - 2 * TitleTextInset) / HX_CHAR_WIDTH;
    LONG count = std::min(length, room);
    if (count <= 0)
        return;
    GpiSetColor(hps, RGB_COLOR(TitleTextColour));
    POINTL at { strip.xLeft + TitleTextInset, strip.yBottom + (strip.yTop - strip.yBottom - HX_CHAR_HEIGHT) / 2 };
    GpiCharStringAt(hps, &at, count, title);
}

} // namespace

ScrollBarLayout scrollBarLayout(LONG length, bool vertical, const ScrollBarState& state)
{
    ScrollBarLayout out;
    out.arrow = std::min(ScrollBarSize, std::max<LONG>(0, length) / 2);
    LONG shaft = std::max<LONG>(0, length - 2 * out.arrow);
    if (state.last <= state.first || shaft <= 0)
        return out;
    LONG slider = std::min(ScrollBarSize, shaft);
    if (state.total > 0)
        slider = std::clamp<LONG>(LONG(std::int64_t(shaft) * std::min(state.visible, state.total) / state.total),
            std::min(MinimumSlider, shaft), shaft);
    std::int64_t span = std::int64_t(state.last) - state.first;
    std::int64_t at = std::clamp<std::int64_t>(std::int64_t(state.position) - state.first, 0, span);
    LONG offset = LONG(std::int64_t(shaft - slider) * at / span);
    // The first position sits at the top of a vertical bar, whose
    // coordinates grow upward, and at the left of a horizontal one.
    if (vertical) {
        out.sliderEnd = length - out.arrow - offset;
        out.sliderStart = out.sliderEnd - slider;
    } else {
        out.sliderStart = out.arrow + offset;
        out.sliderEnd = out.sliderStart + slider;
    }
    return out;
}

void paintFrame(HWND frame, ULONG frameFlags)
{
    RECTL r;
    HPS hps = WinBeginPaint(frame, 0, &r);
    if (!hps) {
        WinValidateRect(frame, nullptr, FALSE); // no endless WM_PAINT
        return;
    }
    // The face shows where no control covers the frame: the corner between
    // the bars, or all of a frame without a client.
    fill(hps, r.xLeft, r.yBottom, r.xRight, r.yTop, FrameFaceColour);
    LONG border = frameBorder(frameFlags);
    if (border > 0)
        outline(hps, r, FrameEdgeColour);
    if (frameFlags & FCF_TITLEBAR) {
        LONG top = r.yTop - border;
        RECTL strip { r.xLeft + border, std::max(r.yBottom + border, top - TitleBarHeight), r.xRight - border, top };
        titleBar(hps, frame, strip);
    }
    WinEndPaint(hps);
}

void paintScrollBar(HWND bar, bool vertical, const ScrollBarState& state)
{
    RECTL r;
    HPS hps = WinBeginPaint(bar, 0, &r);
    if (!hps) {
        WinValidateRect(bar, nullptr, FALSE);
        return;
    }
    LONG length = vertical ? r.yTop : r.xRight;
    LONG across = vertical ? r.xRight : r.yTop;
    // A rectangle given along the bar and across it.
    auto part = [vertical](LONG a0, LONG a1, LONG c0, LONG c1) {
        return vertical ? RECTL { c0, a0, c1, a1 } : RECTL { a0, c0, a1, c1 };
    };
    fill(hps, r.xLeft, r.yBottom, r.xRight, r.yTop, ShaftColour);
    ScrollBarLayout layout = scrollBarLayout(length, vertical, state);
    if (layout.arrow > 0) {
        arrowButton(hps, part(0, layout.arrow, 0, across), vertical ? Pointing::Down : Pointing::Left);
        arrowButton(hps, part(length - layout.arrow, length, 0, across), vertical ? Pointing::Up : Pointing::Right);
    }
    if (layout.sliderEnd > layout.sliderStart) {
        LONG inset = across > 3 * SliderInset ? SliderInset : 0;
        RECTL slider = part(layout.sliderStart, layout.sliderEnd, inset, across - inset);
        fill(hps, slider.xLeft, slider.yBottom, slider.xRight, slider.yTop, SliderColour);
    }
    WinEndPaint(hps);
}

} // namespace hx::win
