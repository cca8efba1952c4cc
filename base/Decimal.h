// Integer text conversions shared by the string type and the settings:
// atoi-style reading that cannot overflow, and writing in a radix.
#pragma once

#include <cstdint>
#include <string>

class Decimal {
public:
    // Leading white space, an optional sign, then decimal digits up to the
    // first other character; no digits give 0. Values beyond the 32-bit
    // range saturate instead of overflowing.
    static std::int32_t parse(const char* text);
    // Digits in radix 2 to 36 (lower-case letters above 9; any other radix
    // counts as 10). A minus sign is written only in radix 10; other radixes
    // show the value's 32-bit two's-complement pattern.
    static std::string format(std::int32_t value, std::int32_t radix = 10);
};
