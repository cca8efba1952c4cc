// GpiCreateBitmap, GpiSetBitmap, GpiDeleteBitmap.
//
// Every bitmap is kept in the screen's format (32 bits, one plane) whatever
// its header asks for; the header's planes and bits are checked, not used.
#include "GraphicsState.h"

#include <halvix/errors.h>
#include <halvix/graphics.h>
#include <halvix/host/LastError.h>

#include <cstring>

using hx::setLastError;
using hx::gfx::GraphicsState;
using hx::gfx::PresentationSpace;

namespace {

// Bounds the memory of one bitmap: 16384 x 16384 pixels of 4 bytes are 1 GiB. It also lets the
// sides fit an int.
constexpr ULONG kMaxSide = 16384;

bool validHeader(const BITMAPINFOHEADER2& header)
{
    if (header.cbFix != 64 && header.cbFix != 16)
        return false;
    if (header.cx == 0 || header.cy == 0 || header.cx > kMaxSide || header.cy > kMaxSide)
        return false;
    if (header.cPlanes != 1)
        return false;
    switch (header.cBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

} // namespace

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* header, ULONG options, const BYTE* initBits, const void*)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    // The space only has to exist; the new bitmap is not selected into it. That takes
    // GpiSetBitmap().
    if (!state.space(hps)) {
        setLastError(PMERR_INVALID_HPS);
        return 0;
    }
    bool init = (options & CBM_INIT) != 0;
    // Initial bits are copied without conversion, so they must already have 32 bits per pixel.
    // Without CBM_INIT the other accepted depths pass too.
    if (!header || !validHeader(*header) || (init && (!initBits || header->cBitCount != 32))) {
        setLastError(PMERR_PARAMETER_OUT_OF_RANGE);
        return 0;
    }
    auto bitmap = std::make_shared<hx::gfx::Bitmap>();
    int cx = static_cast<int>(header->cx), cy = static_cast<int>(header->cy);
    bitmap->surface = std::make_shared<hx::gfx::Surface>(cx, cy, 0);
    if (init) {
        // The caller's rows lie back to back with no padding, cx * 4 bytes each: with cx = 100,
        // row 2 starts at byte 800. initBits must therefore hold cx * cy * 4 bytes.
        for (int y = 0; y < cy; ++y)
            std::memcpy(
                bitmap->surface->row(y), initBits + static_cast<size_t>(y) * cx * 4, static_cast<size_t>(cx) * 4);
    }
    HBITMAP hbm = state.bitmaps.add(std::move(bitmap));
    if (hbm == 0)
        setLastError(PMERR_INSUFFICIENT_MEMORY);
    return hbm;
}

// Keeps three things in step: the space's bitmap handle, its target surface and the bitmap's
// selectedIn. All checks come before the first change, so a failed call leaves the old selection
// in place.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    PresentationSpace* ps = state.space(hps);
    if (!ps || ps->kind != PresentationSpace::Kind::Memory || ps->hdc == 0) {
        setLastError(ps ? PMERR_INVALID_HDC : PMERR_INVALID_HPS);
        return HBM_ERROR;
    }
    hx::gfx::Bitmap* next = nullptr;
    if (hbm != 0) {
        next = state.bitmap(hbm);
        if (!next) {
            setLastError(PMERR_INVALID_HBITMAP);
            return HBM_ERROR;
        }
        // A bitmap can be selected in one space at a time; selecting it again into the same space
        // is allowed.
        if (next->selectedIn != 0 && next->selectedIn != hps) {
            setLastError(PMERR_BITMAP_IN_USE);
            return HBM_ERROR;
        }
    }
    HBITMAP previous = ps->bitmap;
    // The old mark is cleared before the new one is set. If hbm is already selected here, both are
    // the same object, and the reverse order would leave it marked free while in use, so that
    // GpiDeleteBitmap() would accept it.
    if (auto* old = state.bitmap(previous))
        old->selectedIn = 0;
    ps->bitmap = hbm;
    // Handle 0 deselects: the space is left without a target, and GpiBitBlt() then reports
    // PMERR_BITMAP_NOT_SELECTED for it.
    ps->target = next ? next->surface : nullptr;
    if (next)
        next->selectedIn = hps;
    return previous;
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    auto* bitmap = state.bitmap(hbm);
    if (!bitmap) {
        setLastError(PMERR_INVALID_HBITMAP);
        return FALSE;
    }
    // A selected bitmap is refused, as its space would keep a handle that no longer exists; select
    // another or 0 there first.
    if (bitmap->selectedIn != 0) {
        setLastError(PMERR_BITMAP_IN_USE);
        return FALSE;
    }
    state.bitmaps.remove(hbm);
    return TRUE;
}
