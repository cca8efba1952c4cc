// GpiSetColor, GpiMove, GpiLine, WinFillRect, GpiCharStringAt.
#include "BitmapFont.h"
#include "ColourTable.h"
#include "GraphicsState.h"

#include <halvix/errors.h>
#include <halvix/graphics.h>
#include <halvix/host/LastError.h>

#include <algorithm>
#include <cstdlib>

using hx::setLastError;
using hx::gfx::GraphicsState;
using hx::gfx::PresentationSpace;

namespace {

// Looks up a space and records the error if there is none, so callers only have to return their
// failure value. The pointer is good only while the mutex is held.
PresentationSpace* space(GraphicsState& state, HPS hps)
{
    PresentationSpace* ps = state.space(hps);
    if (!ps)
        setLastError(PMERR_INVALID_HPS);
    return ps;
}

// One-pixel line including both end points.
void drawLine(hx::gfx::Surface& surface, POINTL from, POINTL to, uint32_t colour)
{
    if (from.x == to.x || from.y == to.y) {
        // A frame's sides: one span, clipped once.
        surface.fill({ static_cast<int>(std::min(from.x, to.x)), static_cast<int>(std::min(from.y, to.y)),
                         static_cast<int>(std::max(from.x, to.x)) + 1, static_cast<int>(std::max(from.y, to.y)) + 1 },
            colour);
        return;
    }
    // Differences are taken in long long so that distant end points cannot overflow them.
    long long x = from.x, y = from.y;
    const long long dx = std::llabs(static_cast<long long>(to.x) - from.x);
    const long long dy = -std::llabs(static_cast<long long>(to.y) - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    // Bresenham's algorithm with dy kept negative, so one error term serves both axes and all
    // directions. From (0, 0) to (4, 2), dx is 4, dy is -2 and the error starts at 2; the pixels
    // are (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    long long error = dx + dy;
    while (true) {
        if (x >= 0 && y >= 0 && x < surface.width() && y < surface.height())
            surface.setPixel(static_cast<int>(x), static_cast<int>(y), colour);
        if (x == to.x && y == to.y)
            return;
        // Once the line has left the surface in the direction it runs, no
        // further pixel can be visible.
        if ((sx > 0 && x >= surface.width() && dx > 0) || (sx < 0 && x < 0 && dx > 0)
            || (sy > 0 && y >= surface.height() && dy < 0) || (sy < 0 && y < 0 && dy < 0))
            return;
        // Both tests use the value from before either step, so x and y can move together in a
        // diagonal step.
        long long doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y += sy;
        }
    }
}

} // namespace

BOOL GpiSetColor(HPS hps, LONG color)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    PresentationSpace* ps = space(state, hps);
    if (!ps)
        return FALSE;
    uint32_t rgb = 0;
    // A colour that cannot be resolved leaves the space's current colour as it was. Index 2, for
    // example, is stored as 0x00FF0000, so drawing needs no further lookup.
    if (!hx::gfx::resolveColour(color, rgb)) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return FALSE;
    }
    ps->colour = rgb;
    return TRUE;
}

namespace {

// The common frame of the calls that draw from a point: the space checked,
// the point required, the drawing done with the mutex held.
template <typename R, typename Draw> R atPoint(HPS hps, const POINTL* point, R failure, Draw draw)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    PresentationSpace* ps = space(state, hps);
    if (!ps)
        return failure;
    if (!point || !hx::gfx::withinLimit(point->x) || !hx::gfx::withinLimit(point->y)) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return failure;
    }
    // draw runs under the mutex, which is not recursive: it must not call a function that takes
    // the lock again.
    return draw(*ps);
}

} // namespace

BOOL GpiMove(HPS hps, const POINTL* point)
{
    return atPoint(hps, point, FALSE, [&](PresentationSpace& ps) {
        ps.position = *point;
        return TRUE;
    });
}

LONG GpiLine(HPS hps, const POINTL* point)
{
    return atPoint(hps, point, GPI_ERROR, [&](PresentationSpace& ps) {
        // A memory space without a bitmap has no target. The line is then not drawn, but the
        // position still moves and the call succeeds, so a following GpiLine starts from the right
        // place.
        if (ps.target)
            drawLine(*ps.target, ps.position, *point, ps.colour);
        ps.position = *point;
        return GPI_OK;
    });
}

BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    PresentationSpace* ps = space(state, hps);
    if (!ps)
        return FALSE;
    uint32_t rgb = 0;
    // The colour applies to this call only; the space's current colour is neither used nor
    // changed.
    if (!rect || !hx::gfx::resolveColour(color, rgb)) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return FALSE;
    }
    // yBottom is passed as the smaller y and yTop as the larger, and both upper bounds are
    // excluded.
    if (ps->target)
        ps->target->fill({ rect->xLeft, rect->yBottom, rect->xRight, rect->yTop }, rgb);
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* point, LONG count, PCSZ text)
{
    return atPoint(hps, point, GPI_ERROR, [&](PresentationSpace& ps) {
        // The end is computed in long long and checked before it is narrowed to LONG. Ten
        // characters from x = 100 move the position to 100 + 10 * HX_CHAR_WIDTH, with y unchanged.
        long long end = static_cast<long long>(point->x) + static_cast<long long>(count) * HX_CHAR_WIDTH;
        if (count < 0 || (count > 0 && !text) || !hx::gfx::withinLimit(end)) {
            setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
            return GPI_ERROR;
        }
        if (ps.target)
            hx::gfx::BitmapFont::draw(*ps.target, point->x, point->y, text, count, ps.colour);
        ps.position = { static_cast<LONG>(end), point->y };
        return GPI_OK;
    });
}
