/*
 * Implements the pixel buffer and its clipping. Fills and copies first cut their rectangles to the
 * surface bounds and then work row by row on what is left.
 */
#include "Surface.h"

#include <algorithm>
#include <cstring>

namespace hx::gfx {

PixelRect PixelRect::intersected(const PixelRect& other) const
{
    // Rectangles that do not meet give an inverted result: 0..2 and 5..8 yield x0 = 5, x1 = 2.
    // empty() recognises this, so test it before using the width or height.
    return { std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1) };
}

Surface::Surface(int width, int height, uint32_t fill)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(static_cast<size_t>(m_width) * m_height, fill)
{
}

void Surface::setPixel(int x, int y, uint32_t colour)
{
    // No bounds check here, unlike plot; the caller guarantees the range.
    row(y)[x] = colour;
}

void Surface::plot(int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        row(y)[x] = colour;
}

void Surface::reset(int width, int height, uint32_t fill)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(static_cast<size_t>(m_width) * m_height, fill);
}

void Surface::resize(int width, int height, uint32_t fill)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height)
        return;
    // A new width moves the start of every row, so the contents are copied through a second
    // surface.
    Surface resized(width, height, fill);
    resized.copyFrom(*this, bounds(), 0, 0);
    *this = std::move(resized);
}

void Surface::fill(const PixelRect& rect, uint32_t colour)
{
    PixelRect r = rect.intersected(bounds());
    if (r.empty())
        return;
    for (int y = r.y0; y < r.y1; ++y)
        std::fill(row(y) + r.x0, row(y) + r.x1, colour);
}

void Surface::copyFrom(const Surface& source, const PixelRect& sourceRect, int x, int y)
{
    PixelRect src = sourceRect.intersected(source.bounds());
    // Shift the target by what the source clip cut off, then clip the target.
    int tx = x + (src.x0 - sourceRect.x0);
    int ty = y + (src.y0 - sourceRect.y0);
    PixelRect dst { tx, ty, tx + src.width(), ty + src.height() };
    PixelRect clipped = dst.intersected(bounds());
    if (src.empty() || clipped.empty())
        return;
    // Copying x -2..4 to x = 0 on a target 5 wide: the source clips to 0..4, the target shifts to
    // 2..6 and clips to 2..5, so three pixels are read from sx = 0.
    int sx = src.x0 + (clipped.x0 - dst.x0);
    int sy = src.y0 + (clipped.y0 - dst.y0);
    size_t bytes = static_cast<size_t>(clipped.width()) * sizeof(uint32_t);
    for (int row_ = 0; row_ < clipped.height(); ++row_)
        std::memmove(row(clipped.y0 + row_) + clipped.x0, source.row(sy + row_) + sx, bytes);
}

} // namespace hx::gfx
