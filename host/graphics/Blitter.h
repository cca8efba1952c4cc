// Bit-block transfer between surfaces: copy when the two rectangles have
// the same size, otherwise stretch or shrink with the nearest pixel.
#pragma once

#include "Surface.h"

namespace hx::gfx {

// Every target pixel of targetRect that lies inside the target takes the
// source pixel nearest to its centre's image in sourceRect; target pixels
// whose source pixel lies outside the source are left alone. Empty or
// inverted rectangles copy nothing. The two surfaces must differ.
void blit(Surface& target, const PixelRect& targetRect, const Surface& source, const PixelRect& sourceRect);

} // namespace hx::gfx
