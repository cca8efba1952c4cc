// A memory device context, presentation space and bitmap for the graphics
// tests, with the bitmap's first contents given as pixels.
#pragma once

#include <halvix/graphics.h>
#include <halvix/host/Screenshot.h>

#include <cstdint>
#include <functional>
#include <vector>

// Owns all three handles from construction to destruction, with the bitmap selected into the
// space. Tests can ask valid() whether each of them was made.
class MemoryBitmap {
public:
    // Pixels from fill(x, y); all zero without it.
    MemoryBitmap(int cx, int cy, const std::function<uint32_t(int, int)>& fill = {})
        : m_cx(cx)
        , m_cy(cy)
    {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL page;
        hps = GpiCreatePS(0, hdc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        std::vector<uint32_t> bits(static_cast<size_t>(cx) * cy, 0);
        // An empty fill ends the loop at once, as calling it would throw. Rows follow each other
        // without gaps: with cx = 3, pixel (1, 2) goes to index 2 * 3 + 1 = 7.
        for (int y = 0; y < cy && fill; ++y)
            for (int x = 0; x < cx; ++x)
                bits[static_cast<size_t>(y) * cx + x] = fill(x, y);
        BITMAPINFOHEADER2 header;
        header.cx = static_cast<ULONG>(cx);
        header.cy = static_cast<ULONG>(cy);
        header.cPlanes = 1;
        header.cBitCount = 32;
        hbm = GpiCreateBitmap(hps, &header, CBM_INIT, reinterpret_cast<const BYTE*>(bits.data()), nullptr);
        GpiSetBitmap(hps, hbm);
    }
    ~MemoryBitmap()
    {
        // The order matters: a selected bitmap cannot be deleted, and a context cannot be closed
        // while its space exists.
        GpiSetBitmap(hps, 0);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    // A copy would release the same handles a second time.
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    bool valid() const { return hdc && hps && hbm; }
    hx::ScreenImage image() const
    {
        hx::ScreenImage out;
        hx::capturePresentationSpace(hps, out);
        return out;
    }
    // Captures the whole space for one pixel; take image() once to compare many.
    uint32_t at(int x, int y) const { return image().at(x, y); }

    HDC hdc = 0;
    HPS hps = 0;
    HBITMAP hbm = 0;

private:
    int m_cx;
    int m_cy;
};
