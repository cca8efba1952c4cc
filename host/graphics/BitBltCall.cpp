// GpiBitBlt: copy, stretch, and the two constant raster operations.
#include "Blitter.h"
#include "DesktopComposer.h"
#include "GraphicsState.h"

#include <halvix/errors.h>
#include <halvix/graphics.h>
#include <halvix/host/LastError.h>

using hx::setLastError;
using hx::gfx::GraphicsState;
using hx::gfx::PixelRect;
using hx::gfx::PresentationSpace;

namespace {

// A checked request. constant is the fill value used when needsSource is false; source is set only
// when it is true.
struct BlitRequest {
    PixelRect target;
    PixelRect source;
    bool needsSource = false;
    uint32_t constant = 0;
};

bool parseRequest(LONG count, const POINTL* points, LONG rop, ULONG options, BlitRequest& request)
{
    if (!points || options > BBO_IGNORE)
        return false;
    request.needsSource = rop == ROP_SRCCOPY;
    if (!request.needsSource && rop != ROP_ZERO && rop != ROP_ONE)
        return false;
    // A copy needs the two target corners and at least one source corner; the constant operations
    // need the target alone, though further points are accepted and checked.
    if (count < (request.needsSource ? 3 : 2) || count > 4)
        return false;
    // Checked before the sums below, so that the derived source corner is computed from limited
    // values.
    for (LONG i = 0; i < count; ++i) {
        if (!hx::gfx::withinLimit(points[i].x) || !hx::gfx::withinLimit(points[i].y))
            return false;
    }
    request.constant = rop == ROP_ONE ? 0x00FFFFFF : 0;
    request.target = { points[0].x, points[0].y, points[1].x, points[1].y };
    if (!request.needsSource)
        return true;
    // Four points give the source its own size, which allows stretching. With three, it takes the
    // target's size: target (10,10)-(30,20) and third point (5,5) give source (5,5)-(25,15).
    if (count == 4)
        request.source = { points[2].x, points[2].y, points[3].x, points[3].y };
    else
        request.source
            = { points[2].x, points[2].y, points[2].x + request.target.width(), points[2].y + request.target.height() };
    return true;
}

// With the mutex held: the space's drawing surface, or null with the error set.
PresentationSpace* drawable(GraphicsState& state, HPS hps)
{
    PresentationSpace* ps = state.space(hps);
    if (!ps) {
        setLastError(PMERR_INVALID_HPS);
        return nullptr;
    }
    // A space can exist without a surface, for instance after GpiSetBitmap() has selected bitmap
    // 0.
    if (!ps->target) {
        setLastError(PMERR_BITMAP_NOT_SELECTED);
        return nullptr;
    }
    return ps;
}

// A real screen is read from the display, without the window tree.
LONG blitFromDisplay(GraphicsState& state, HPS target, const BlitRequest& request, const PixelRect& region,
    const hx::gfx::Surface& screen)
{
    // The target is looked up again here, because the mutex was free while the display was read
    // and the earlier pointer may no longer hold.
    std::lock_guard lock(state.mutex);
    PresentationSpace* to = drawable(state, target);
    if (!to)
        return GPI_ERROR;
    // The surface starts at region's corner, so the source moves by it: (100,50)-(300,150), wholly
    // on screen, becomes (0,0)-(200,100). The full source is shifted, not the clipped region,
    // which keeps its proportion to the target when a part lies off screen.
    PixelRect shifted { request.source.x0 - region.x0, request.source.y0 - region.y0, request.source.x1 - region.x0,
        request.source.y1 - region.y0 };
    hx::gfx::blit(*to->target, request.target, screen, shifted);
    return GPI_OK;
}

// Call without the mutex: both paths lock it themselves. The display is tried first; if it can't
// be read, the picture is composed from a snapshot of the window layers.
LONG blitFromDesktop(GraphicsState& state, HPS target, const BlitRequest& request)
{
    PixelRect region = request.source.intersected(hx::gfx::DesktopComposer::screenRect());
    hx::gfx::Surface fromDisplay;
    if (hx::gfx::DesktopComposer::readFromDisplay(region, fromDisplay))
        return blitFromDisplay(state, target, request, region, fromDisplay);
    std::vector<hx::gfx::Layer> layers = hx::gfx::DesktopComposer::snapshot();
    {
        std::lock_guard lock(state.mutex);
        PresentationSpace* to = drawable(state, target);
        if (!to)
            return GPI_ERROR;
        // A source wholly off screen draws nothing and still counts as success.
        if (!region.empty()) {
            hx::gfx::Surface composed;
            hx::gfx::DesktopComposer::compose(state, layers, region, composed);
            PixelRect shifted { request.source.x0 - region.x0, request.source.y0 - region.y0,
                request.source.x1 - region.x0, request.source.y1 - region.y0 };
            hx::gfx::blit(*to->target, request.target, composed, shifted);
        }
    }
    hx::gfx::DesktopComposer::pruneSurfaces(state, layers);
    return GPI_OK;
}

} // namespace

LONG GpiBitBlt(HPS target, HPS source, LONG count, const POINTL* points, LONG rop, ULONG options)
{
    BlitRequest request;
    if (!parseRequest(count, points, rop, options, request)) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return GPI_ERROR;
    }
    auto& state = GraphicsState::instance();
    {
        std::lock_guard lock(state.mutex);
        PresentationSpace* to = drawable(state, target);
        if (!to)
            return GPI_ERROR;
        // The constant operations finish before the source handle is looked at, so it may be
        // invalid for them.
        if (!request.needsSource) {
            to->target->fill(request.target, request.constant);
            return GPI_OK;
        }
        PresentationSpace* from = state.space(source);
        // A desktop space is not asked for a surface of its own; its pixels come from
        // blitFromDesktop() after this block.
        if (from && from->kind != PresentationSpace::Kind::Desktop) {
            if (!(from = drawable(state, source)))
                return GPI_ERROR;
            // Source and target may be one surface with overlapping rectangles, so the blit reads
            // from a separate Surface; otherwise it could read pixels it had already overwritten.
            if (from->target == to->target) {
                hx::gfx::Surface copy = *from->target;
                hx::gfx::blit(*to->target, request.target, copy, request.source);
            } else {
                hx::gfx::blit(*to->target, request.target, *from->target, request.source);
            }
            return GPI_OK;
        }
        if (!from) {
            setLastError(PMERR_INVALID_HPS);
            return GPI_ERROR;
        }
    }
    // Only a desktop source gets here, and the block above has ended, so the mutex is released
    // before it is locked again.
    return blitFromDesktop(state, target, request);
}
