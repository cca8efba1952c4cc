/*
 * Keeps one bitmap selected into the memory presentation space that the base class has already
 * made when the constructor calls create. The copy functions differ only in the three points they
 * build; copy does the transfer and the report. ownsBitmap decides whether a bitmap is deleted
 * when it is replaced or released. Failures to make or select a bitmap are fatal, failed copies
 * are not.
 */
#include "lite/LiteBitmap.h"

#include "lite/ErrorReport.h"

#include <halvix/graphics.h>

LiteBitmap::LiteBitmap(std::int32_t width, std::int32_t height, USHORT bits)
{
    create(width, height, bits);
}

// Runs before the base destructor, so the bitmap is deselected and deleted while its presentation
// space still exists.
LiteBitmap::~LiteBitmap()
{
    releaseBitmap();
}

void LiteBitmap::create(std::int32_t width, std::int32_t height, USHORT bits)
{
    if (hbm != 0 && ownsBitmap) {
        // A bitmap cannot be deleted while it is selected into a presentation space, so it is
        // taken out first.
        GpiSetBitmap(hps, 0);
        GpiDeleteBitmap(hbm);
    }
    hbm = 0;
    ownsBitmap = false;
    cx = width;
    cy = height;
    BITMAPINFOHEADER2 header {};
    header.cbFix = 64;
    header.cx = static_cast<ULONG>(width);
    header.cy = static_cast<ULONG>(height);
    if (bits != 0) {
        header.cPlanes = 1;
        header.cBitCount = bits;
    } else {
        LONG planes = 0, bitCount = 0;
        // With bits 0 the format comes from the memory device context, so the bitmap matches what
        // that context supports.
        DevQueryCaps(hdc, CAPS_COLOR_PLANES, 1, &planes);
        DevQueryCaps(hdc, CAPS_COLOR_BITCOUNT, 1, &bitCount);
        header.cPlanes = static_cast<USHORT>(planes);
        header.cBitCount = static_cast<USHORT>(bitCount);
    }
    hbm = GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
    if (hbm == 0) {
        // A size too large to make may have a pixel count beyond 32 bits:
        // the report shows its low 32 bits instead of overflowing.
        auto pixels = static_cast<LONG>(static_cast<std::uint32_t>(static_cast<std::int64_t>(width) * height));
        // For 70000 by 70000 the product is 4,900,000,000 and the report shows 605,032,704.
        reportWinError(true, "GpiCreateBitmap", "LiteBitmap", pixels);
    }
    if (GpiSetBitmap(hps, hbm) == HBM_ERROR)
        reportWinError(true, "GpiSetBitmap", "LiteBitmap", 0);
    ownsBitmap = true;
}

void LiteBitmap::releaseBitmap()
{
    GpiSetBitmap(hps, 0);
    if (hbm != 0 && ownsBitmap)
        GpiDeleteBitmap(hbm);
    hbm = 0;
    ownsBitmap = false;
}

void LiteBitmap::SetBitmap(HBITMAP bitmap, std::int32_t width, std::int32_t height)
{
    if (GpiSetBitmap(hps, bitmap) == HBM_ERROR)
        reportWinError(true, "GpiSetBitmap", "LiteBitmap::SetBitmap", static_cast<LONG>(bitmap));
    // Selecting the new bitmap has already released the old one, so it can be deleted now. Passing
    // the current bitmap again must not delete it, hence the comparison.
    if (hbm != 0 && ownsBitmap && hbm != bitmap)
        GpiDeleteBitmap(hbm);
    hbm = bitmap;
    cx = width;
    cy = height;
    ownsBitmap = false;
}

bool LiteBitmap::copy(HPS target, HPS source, const POINTL (&points)[3], LONG rop, const char* procedure)
{
    if (GpiBitBlt(target, source, 3, points, rop, BBO_IGNORE) == GPI_OK)
        return true;
    reportWinError(false, "GpiBitBlt", procedure, rop);
    return false;
}

bool LiteBitmap::BitBltGet(HPS source, POINTL sourcePoint, LONG rop)
{
    // Two target corners, then the source's lower-left corner; with three points the source has
    // the target's size and nothing is stretched.
    const POINTL points[3] = { { 0, 0 }, { cx, cy }, sourcePoint };
    return copy(hps, source, points, rop, "LiteBitmap::BitBltGet");
}

bool LiteBitmap::BitBltGet(HPS source, POINTL sourcePoint, const RECTL& targetRect, LONG rop)
{
    const POINTL points[3]
        = { { targetRect.xLeft, targetRect.yBottom }, { targetRect.xRight, targetRect.yTop }, sourcePoint };
    return copy(hps, source, points, rop, "LiteBitmap::BitBltGet");
}

bool LiteBitmap::BitBltPut(HPS target, POINTL targetPoint, LONG rop)
{
    const POINTL points[3] = { targetPoint, { targetPoint.x + cx, targetPoint.y + cy }, { 0, 0 } };
    return copy(target, hps, points, rop, "LiteBitmap::BitBltPut");
}

bool LiteBitmap::BitBltPut(HPS target, POINTL targetPoint, const RECTL& sourceRect, LONG rop)
{
    // The upper target corner is derived from the source's size: target (10, 20) with a source
    // from (5, 0) to (25, 8) gives (30, 28).
    const POINTL points[3] = { targetPoint,
        { targetPoint.x + sourceRect.xRight - sourceRect.xLeft, targetPoint.y + sourceRect.yTop - sourceRect.yBottom },
        { sourceRect.xLeft, sourceRect.yBottom } };
    return copy(target, hps, points, rop, "LiteBitmap::BitBltPut");
}
