// The host version rules: the revision that "ver /r" prints, and which
// versions the package refuses. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelvor {

inline constexpr std::uint32_t packRevision(std::uint32_t high, std::uint32_t low)
{
    return high * 65536u + low;
}

// The revision is the last number pair of the output after its first line
// (high.low, packed); 0 when nothing follows the first line.
std::uint32_t parseRevision(std::string_view output);

// Major 20 below 40, or 40 below revision 9.29, is refused; any other
// version, also another major, is accepted.
bool isVersionRefused(std::uint32_t major, std::uint32_t minor, std::uint32_t revision);

} // namespace pelvor
