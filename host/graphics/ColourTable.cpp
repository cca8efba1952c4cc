#include "ColourTable.h"

#include <halvix/graphics.h>

#include <array>

namespace hx::gfx {

namespace {

constexpr std::array<uint32_t, 16> kDefaultTable = {
    0x00FFFFFF, // 0 background
    0x000000FF, // 1 blue
    0x00FF0000, // 2 red
    0x00FF00FF, // 3 pink
    0x0000FF00, // 4 green
    0x0000FFFF, // 5 cyan
    0x00FFFF00, // 6 yellow
    0x00000000, // 7 neutral
    0x00808080, // 8 dark grey
    0x00000080, // 9 dark blue
    0x00800000, // 10 dark red
    0x00800080, // 11 dark pink
    0x00008000, // 12 dark green
    0x00008080, // 13 dark cyan
    0x00808000, // 14 brown
    0x00CCCCCC, // 15 pale grey
};

} // namespace

bool resolveColour(LONG colour, uint32_t& rgb)
{
    if (colour >= 0 && colour < static_cast<LONG>(kDefaultTable.size())) {
        rgb = kDefaultTable[static_cast<size_t>(colour)];
        return true;
    }
    if ((static_cast<ULONG>(colour) & 0xFF000000u) == CLR_RGB_FLAG) {
        rgb = static_cast<ULONG>(colour) & 0x00FFFFFFu;
        return true;
    }
    switch (colour) {
    case CLR_WHITE:
        rgb = 0x00FFFFFF;
        return true;
    case CLR_BLACK:
    case CLR_DEFAULT:
        rgb = 0;
        return true;
    default:
        return false;
    }
}

} // namespace hx::gfx
