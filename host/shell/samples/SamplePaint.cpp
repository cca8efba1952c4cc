/*
 * Paints sample windows in answer to WM_PAINT: a plain fill, or lines of text on white. Both
 * painters obtain a presentation space, fill the whole window rectangle and end the paint; without
 * a space they just validate the window.
 */
#include "SamplePaint.h"

#include <halvix/graphics.h>

#include <algorithm>

namespace hx {

namespace {

RECTL windowRect(HWND hwnd)
{
    RECTL rect;
    WinQueryWindowRect(hwnd, &rect);
    return rect;
}

} // namespace

void paintFilled(HWND hwnd, LONG color)
{
    HPS hps = WinBeginPaint(hwnd, 0, nullptr);
    if (!hps) {
        WinValidateRect(hwnd, nullptr, FALSE); // no endless WM_PAINT either way
        return;
    }
    RECTL rect = windowRect(hwnd);
    WinFillRect(hps, &rect, color);
    WinEndPaint(hps);
}

void paintText(HWND hwnd, const std::vector<std::string>& lines, LONG first, LONG column, LONG lineHeight)
{
    HPS hps = WinBeginPaint(hwnd, 0, nullptr);
    if (!hps) {
        WinValidateRect(hwnd, nullptr, FALSE);
        return;
    }
    RECTL rect = windowRect(hwnd);
    WinFillRect(hps, &rect, CLR_WHITE);
    GpiSetColor(hps, CLR_BLACK);
    // The division drops a partly visible column at the right, so one is added.
    LONG columns = std::max<LONG>(1, (rect.xRight - rect.xLeft) / HX_CHAR_WIDTH + 1);
    LONG top = rect.yTop - lineHeight;
    // y grows upwards, and top is the lower edge of a line. With yBottom 0, yTop 50 and height 16
    // it takes 34, 18, 2 and -14, so a cut-off fourth line is still drawn.
    for (LONG i = std::max<LONG>(first, 0); top + lineHeight > rect.yBottom && i < static_cast<LONG>(lines.size());
         ++i, top -= lineHeight) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        // A column past the end, or a negative one cast to a huge number, leaves the line blank;
        // the loop header still moves top down.
        if (static_cast<std::size_t>(column) >= line.size())
            continue;
        POINTL at { rect.xLeft, top };
        LONG count = std::min<LONG>(columns, static_cast<LONG>(line.size()) - column);
        GpiCharStringAt(hps, &at, count, line.c_str() + column);
    }
    WinEndPaint(hps);
}

} // namespace hx
