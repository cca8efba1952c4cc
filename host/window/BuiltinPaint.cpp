#include "BuiltinPaint.h"

#include "BuiltinClasses.h"

#include <halvix/host/WindowPainter.h>

#include <algorithm>
#include <cstdint>

namespace hx::win {

namespace {

enum class Pointing { Up, Down, Left, Right };

// One paint of one window through the registered painter.
class Canvas {
public:
    explicit Canvas(HWND hwnd)
        : m_painter(windowPainter())
        , m_hps(m_painter ? m_painter->begin(hwnd, &m_area) : 0)
    {
        if (!m_hps)
            WinValidateRect(hwnd, nullptr, FALSE); // no endless WM_PAINT
    }
    ~Canvas()
    {
        if (m_hps)
            m_painter->end(m_hps);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return m_hps != 0; }
    const RECTL& area() const { return m_area; }
    SIZEL cell() const { return m_painter->cell(); }

    void fill(LONG x0, LONG y0, LONG x1, LONG y1, ULONG rgb)
    {
        if (x1 <= x0 || y1 <= y0)
            return;
        m_painter->fill(m_hps, RECTL { x0, y0, x1, y1 }, rgb);
    }
    void fill(const RECTL& r, ULONG rgb) { fill(r.xLeft, r.yBottom, r.xRight, r.yTop, rgb); }
    void text(POINTL at, const char* chars, LONG count, ULONG rgb) { m_painter->text(m_hps, at, chars, count, rgb); }

    // A one-pixel line around the inside of the rectangle.
    void outline(const RECTL& r, ULONG rgb)
    {
        fill(r.xLeft, r.yBottom, r.xRight, r.yBottom + 1, rgb);
        fill(r.xLeft, r.yTop - 1, r.xRight, r.yTop, rgb);
        fill(r.xLeft, r.yBottom, r.xLeft + 1, r.yTop, rgb);
        fill(r.xRight - 1, r.yBottom, r.xRight, r.yTop, rgb);
    }

private:
    WindowPainter* m_painter;
    RECTL m_area {};
    HPS m_hps;
};

// A triangle of four rows, two to eight pixels wide, centred in the box;
// left out in a box too small to hold it with room around.
void triangle(Canvas& canvas, const RECTL& box, Pointing pointing)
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
            canvas.fill(cx - half, cy + 1 - k, cx + half, cy + 2 - k, ArrowColour);
            break;
        case Pointing::Down:
            canvas.fill(cx - half, cy - 2 + k, cx + half, cy - 1 + k, ArrowColour);
            break;
        case Pointing::Right:
            canvas.fill(cx + 1 - k, cy - half, cx + 2 - k, cy + half, ArrowColour);
            break;
        case Pointing::Left:
            canvas.fill(cx - 2 + k, cy - half, cx - 1 + k, cy + half, ArrowColour);
            break;
        }
    }
}

void arrowButton(Canvas& canvas, const RECTL& box, Pointing pointing)
{
    canvas.fill(box, ArrowFaceColour);
    canvas.outline(box, ArrowEdgeColour);
    triangle(canvas, box, pointing);
}

void titleBar(Canvas& canvas, HWND frame, const RECTL& strip)
{
    canvas.fill(strip, TitleBarColour);
    char title[256];
    LONG length = WinQueryWindowText(frame, sizeof title, title);
    SIZEL cell = canvas.cell();
    if (cell.cx <= 0)
        return;
    // Only whole characters that fit between the insets; the rest is cut.
    LONG room = (strip.xRight - strip.xLeft - 2 * TitleTextInset) / cell.cx;
    LONG count = std::min(length, room);
    if (count <= 0)
        return;
    POINTL at { strip.xLeft + TitleTextInset, strip.yBottom + (strip.yTop - strip.yBottom - cell.cy) / 2 };
    canvas.text(at, title, count, TitleTextColour);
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
    Canvas canvas(frame);
    if (!canvas.ready())
        return;
    const RECTL& r = canvas.area();
    // The face shows where no control covers the frame: the corner between
    // the bars, or all of a frame without a client.
    canvas.fill(r, FrameFaceColour);
    LONG border = frameBorder(frameFlags);
    if (border > 0)
        canvas.outline(r, FrameEdgeColour);
    if (frameFlags & FCF_TITLEBAR) {
        LONG top = r.yTop - border;
        RECTL strip { r.xLeft + border, std::max(r.yBottom + border, top - TitleBarHeight), r.xRight - border, top };
        titleBar(canvas, frame, strip);
    }
}

void paintScrollBar(HWND bar, bool vertical, const ScrollBarState& state)
{
    Canvas canvas(bar);
    if (!canvas.ready())
        return;
    const RECTL& r = canvas.area();
    LONG length = vertical ? r.yTop : r.xRight;
    LONG across = vertical ? r.xRight : r.yTop;
    // A rectangle given along the bar and across it.
    auto part = [vertical](LONG a0, LONG a1, LONG c0, LONG c1) {
        return vertical ? RECTL { c0, a0, c1, a1 } : RECTL { a0, c0, a1, c1 };
    };
    canvas.fill(r, ShaftColour);
    ScrollBarLayout layout = scrollBarLayout(length, vertical, state);
    if (layout.arrow > 0) {
        arrowButton(canvas, part(0, layout.arrow, 0, across), vertical ? Pointing::Down : Pointing::Left);
        arrowButton(canvas, part(length - layout.arrow, length, 0, across), vertical ? Pointing::Up : Pointing::Right);
    }
    if (layout.sliderEnd > layout.sliderStart) {
        LONG inset = across > 3 * SliderInset ? SliderInset : 0;
        canvas.fill(part(layout.sliderStart, layout.sliderEnd, inset, across - inset), SliderColour);
    }
}

} // namespace hx::win
