/*
 * Parses a revision by scanning the text backwards from its end, and tests a version against the
 * refused range. Both use packRevision, so one integer comparison orders by the high number first
 * and then by the low one, as long as the low number stays below 65536.
 */
#include "installer/HostVersion.h"

namespace pelvor {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the run of digits that ends just before `end`, moving `end` to its
// first digit. Numbers wrap rather than overflow.
std::uint32_t digitsBefore(std::string_view text, std::size_t begin, std::size_t& end)
{
    std::size_t first = end;
    while (first > begin && isDigit(text[first - 1]))
        --first;
    std::uint32_t value = 0;
    for (std::size_t i = first; i < end; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    end = first;
    return value;
}

} // namespace

std::uint32_t parseRevision(std::string_view output)
{
    std::size_t pos = 0;
    // Leading line breaks are passed over, so a blank line is not taken for the first line.
    while (pos < output.size() && (output[pos] == '\r' || output[pos] == '\n'))
        ++pos;
    std::size_t lineEnd = output.find('\n', pos);
    if (lineEnd == std::string_view::npos || lineEnd + 1 >= output.size())
        return 0;
    std::size_t begin = lineEnd + 1;

    // With "revision 9.29\r\n" as the last line, the line break is dropped, low reads 29, the dot
    // is skipped and high reads 9: 9 * 65536 + 29 = 589853.
    std::size_t end = output.size();
    while (end > begin && !isDigit(output[end - 1]))
        --end;
    std::uint32_t low = digitsBefore(output, begin, end);
    if (end > begin)
        --end; // the separator
    std::uint32_t high = digitsBefore(output, begin, end);
    return packRevision(high, low);
}

bool isVersionRefused(std::uint32_t major, std::uint32_t minor, std::uint32_t revision)
{
    if (major != 20)
        return false;
    return minor < 40 || (minor == 40 && revision < packRevision(9, 29));
}

} // namespace pelvor
