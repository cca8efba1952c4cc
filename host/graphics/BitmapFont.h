// The host's built-in font: 5 x 7 glyphs of printable ASCII in 6 x 8
// cells, drawn with the baseline one pixel above the cell's bottom.
#pragma once

#include "Surface.h"

#include <cstdint>

namespace hx::gfx {

class BitmapFont {
public:
    static constexpr int kCellWidth = 6;
    static constexpr int kCellHeight = 8;

    // Draws count characters with the first cell's lower-left corner at
    // (x, y), clipped to the surface; only the glyphs' pixels are set.
    static void draw(Surface& surface, int x, int y, const char* text, int count, uint32_t colour);

private:
    static void drawGlyph(Surface& surface, int x, int y, unsigned char ch, uint32_t colour);
};

} // namespace hx::gfx
