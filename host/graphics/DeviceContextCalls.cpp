// DevOpenDC, DevCloseDC, DevQueryCaps, GpiCreatePS, GpiDestroyPS.
#include "DesktopComposer.h"
#include "GraphicsState.h"

#include <halvix/errors.h>
#include <halvix/graphics.h>
#include <halvix/host/LastError.h>

using hx::setLastError;
using hx::gfx::GraphicsState;
using hx::gfx::PresentationSpace;

namespace {

// The screen's format, which every memory device context shares.
constexpr LONG kColourPlanes = 1;
constexpr LONG kBitsPerPixel = 32;

// Answers a single capability item; an item not listed here yields 0 rather than an error. The
// sizes are read from the window system at each call, so they follow a change of the screen.
LONG capability(LONG item)
{
    switch (item) {
    case CAPS_WIDTH:
        return hx::gfx::DesktopComposer::screenRect().width();
    case CAPS_HEIGHT:
        return hx::gfx::DesktopComposer::screenRect().height();
    case CAPS_COLOR_PLANES:
        return kColourPlanes;
    case CAPS_COLOR_BITCOUNT:
        return kBitsPerPixel;
    default:
        return 0;
    }
}

} // namespace

HDC DevOpenDC(HAB, LONG type, PCSZ, LONG, PVOID, HDC compatible)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    if (type != OD_MEMORY) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return 0;
    }
    // The compatible context only has to exist; nothing is copied from it, and 0 is accepted as no
    // context.
    if (compatible != 0 && !state.deviceContext(compatible)) {
        setLastError(PMERR_INVALID_HDC);
        return 0;
    }
    HDC hdc = state.deviceContexts.add(std::make_shared<hx::gfx::DeviceContext>());
    if (hdc == 0)
        setLastError(PMERR_INSUFFICIENT_MEMORY);
    return hdc;
}

// Returns 0 on success and the handle itself on failure. A context still tied to a presentation
// space is refused, so the space must be destroyed first; otherwise its hdc would name a removed
// context.
HDC DevCloseDC(HDC hdc)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    auto* dc = state.deviceContext(hdc);
    if (!dc) {
        setLastError(PMERR_INVALID_HDC);
        return hdc;
    }
    if (dc->associated != 0) {
        setLastError(PMERR_HDC_IN_USE);
        return hdc;
    }
    state.deviceContexts.remove(hdc);
    return 0;
}

BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* out)
{
    {
        // The lock covers only the handle check and ends with this block, because the width and
        // height items call the window system.
        auto& state = GraphicsState::instance();
        std::lock_guard lock(state.mutex);
        if (!state.deviceContext(hdc)) {
            setLastError(PMERR_INVALID_HDC);
            return FALSE;
        }
    }
    if (count < 0 || (count > 0 && !out)) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return FALSE;
    }
    // Items are consecutive: start 5 and count 3 fill out[0] to out[2] with items 5, 6 and 7. A
    // count of 0 succeeds, even with a null out.
    for (LONG i = 0; i < count; ++i)
        out[i] = capability(start + i);
    return TRUE;
}

HPS GpiCreatePS(HAB, HDC hdc, SIZEL*, ULONG options)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    // The low four bits of the options hold the unit, and only PU_PELS is accepted.
    if ((options & 0x000F) != PU_PELS) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return 0;
    }
    hx::gfx::DeviceContext* dc = nullptr;
    // Without GPIA_ASSOC the hdc argument is ignored and the space starts with no device context.
    // With it, the context must exist and be free, as a context serves one space at a time.
    if (options & GPIA_ASSOC) {
        dc = state.deviceContext(hdc);
        if (!dc || dc->associated != 0) {
            setLastError(dc ? PMERR_HDC_IN_USE : PMERR_INVALID_HDC);
            return 0;
        }
    }
    auto ps = std::make_shared<PresentationSpace>();
    ps->hdc = dc ? hdc : 0;
    HPS hps = state.presentationSpaces.add(std::move(ps));
    if (hps == 0) {
        setLastError(PMERR_INSUFFICIENT_MEMORY);
        return 0;
    }
    // The link is kept on both sides, in ps->hdc and dc->associated. The context's side is set
    // only once the handle exists, so a full table leaves the context free for another attempt.
    if (dc)
        dc->associated = hps;
    return hps;
}

namespace hx::gfx {

// With the mutex held: deselects the bitmap, dissolves the association and
// frees the handle.
void destroyPresentationSpace(GraphicsState& state, HPS hps, PresentationSpace& ps)
{
    // Both links are undone while ps can still be read; the table's removal may destroy it, so ps
    // must not be used afterwards.
    if (auto* bitmap = state.bitmap(ps.bitmap))
        bitmap->selectedIn = 0;
    if (auto* dc = state.deviceContext(ps.hdc))
        dc->associated = 0;
    state.presentationSpaces.remove(hps);
}

} // namespace hx::gfx

BOOL GpiDestroyPS(HPS hps)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    auto* ps = state.space(hps);
    if (!ps) {
        setLastError(PMERR_INVALID_HPS);
        return FALSE;
    }
    hx::gfx::destroyPresentationSpace(state, hps, *ps);
    return TRUE;
}
