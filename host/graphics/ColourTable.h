// The default colour table of a presentation space and the resolution of
// colour arguments (table indices, the CLR_* specials, direct RGB values).
#pragma once

#include <halvix/types.h>

#include <cstdint>

namespace hx::gfx {

// False for a value that names no colour.
bool resolveColour(LONG colour, uint32_t& rgb);

} // namespace hx::gfx
