// A pixel buffer of 32-bit 0x00RRGGBB values. Row 0 is the bottom row, as
// in the window system's coordinates, so a point (x, y) is pixel
// x + y * width without flipping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx::gfx {

// Coordinates the drawing calls accept: within +-2^27, so that widths,
// heights and offsets between them cannot overflow.
inline constexpr long kCoordinateLimit = 1L << 27;
constexpr bool withinLimit(long long value)
{
    return value >= -kCoordinateLimit && value <= kCoordinateLimit;
}

// A half-open rectangle: x0 <= x < x1, y0 <= y < y1.
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    PixelRect intersected(const PixelRect& other) const;
};

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, uint32_t fill);

    int width() const { return m_width; }
    int height() const { return m_height; }
    PixelRect bounds() const { return { 0, 0, m_width, m_height }; }

    uint32_t* row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const uint32_t* row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, uint32_t colour);
    // Sets the pixel only when it lies inside the surface.
    void plot(int x, int y, uint32_t colour);

    // Keeps what lies inside both the old and the new size; new pixels get
    // the fill colour.
    void resize(int width, int height, uint32_t fill);
    // Every pixel the fill colour, at the new size; the storage is kept, so
    // a surface made again and again for the same size allocates once.
    void reset(int width, int height, uint32_t fill);
    void fill(const PixelRect& rect, uint32_t colour);
    // Copies source's rectangle to the same size at (x, y), clipped to both.
    void copyFrom(const Surface& source, const PixelRect& sourceRect, int x, int y);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

} // namespace hx::gfx
