/*
 * Converts between text and 32-bit integers, working in 64 bits so that the extreme values need no
 * special case.
 */
#include "base/Decimal.h"

#include <cctype>
#include <limits>

std::int32_t Decimal::parse(const char* text)
{
    if (!text)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    std::int64_t value = 0;
    // 2147483648, the magnitude of the smallest value: "-2147483648" comes out exact, and clamping
    // after each digit keeps value from overflowing.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit)
            value = limit;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::string Decimal::format(std::int32_t value, std::int32_t radix)
{
    if (radix < 2 || radix > 36)
        radix = 10;
    bool const negative = radix == 10 && value < 0;
    // Widened before negating, as -2147483648 has no positive 32-bit counterpart; in radix 16, -1
    // becomes ffffffff.
    std::uint64_t magnitude = negative ? std::uint64_t(-std::int64_t(value)) : std::uint64_t(std::uint32_t(value));
    std::string digits;
    // Runs at least once, so 0 gives "0".
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % std::uint64_t(radix)]);
        magnitude /= std::uint64_t(radix);
    } while (magnitude != 0);
    if (negative)
        digits.insert(digits.begin(), '-');
    return digits;
}
