// An off-screen bitmap with its own device context and presentation space:
// it copies a rectangle of its own size from any presentation space into
// itself and itself into any presentation space. Used on the thread that
// made it.
#pragma once

#include "lite/LiteBitmapResource.h"

#include <halvix/types.h>

#include <cstdint>

class LiteBitmap : public LiteBitmapResource {
public:
    // bits 0: the screen's own format.
    LiteBitmap(std::int32_t width, std::int32_t height, USHORT bits);
    ~LiteBitmap();

    // Replaces the bitmap (the previous owned one is deleted first).
    void create(std::int32_t width, std::int32_t height, USHORT bits);
    void releaseBitmap();
    // Takes over a bitmap made elsewhere; it is not deleted here.
    void SetBitmap(HBITMAP bitmap, std::int32_t width, std::int32_t height);

    // The source's cx x cy rectangle at source into the bitmap at (0, 0).
    // A failure is reported (and survived): false, contents unchanged.
    bool BitBltGet(HPS source, POINTL sourcePoint, LONG rop);
    // As above, into the given rectangle of the bitmap.
    bool BitBltGet(HPS source, POINTL sourcePoint, const RECTL& targetRect, LONG rop);
    // The whole bitmap into the target with its lower-left corner at target.
    bool BitBltPut(HPS target, POINTL targetPoint, LONG rop);
    // Only the given rectangle of the bitmap, placed at target.
    bool BitBltPut(HPS target, POINTL targetPoint, const RECTL& sourceRect, LONG rop);

    HBITMAP hbm = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    bool ownsBitmap = false;

private:
    bool copy(HPS target, HPS source, const POINTL (&points)[3], LONG rop, const char* procedure);
};
