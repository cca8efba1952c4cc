/*
 * Sends std::int32_t values, both limits included, through Decimal::format and back through
 * Decimal::parse, then checks the fallback radix and two inputs that parse to 0.
 */
#include "base/Decimal.h"

#include <gtest/gtest.h>

namespace {

TEST(Decimal, FormatAndParseRoundTripAtTheLimits)
{
    // The lowest value is written as a difference because 2147483648 alone does not fit a 32-bit
    // int.
    for (std::int32_t value : { 0, 1, -1, 2147483647, -2147483647 - 1 }) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Decimal::parse(Decimal::format(value).c_str()), value);
    }
    EXPECT_EQ(Decimal::format(10, 99), "10") << "a radix outside 2 to 36 counts as 10";
    EXPECT_EQ(Decimal::parse(nullptr), 0);
    EXPECT_EQ(Decimal::parse("- 5"), 0) << "no digits right after the sign";
}

} // namespace
