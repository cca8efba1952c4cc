/*
 * Splits a list line into backup and target by working back from its last colon.
 */
#include "installer/ListLine.h"

namespace pelvor {

std::optional<ListLine> parseListLine(std::string_view line)
{
    std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos || colon < 6)
        return std::nullopt;
    std::size_t lf = line.rfind('\n');
    if (lf != std::string_view::npos && lf > colon)
        line = line.substr(0, lf);
    std::size_t driveLetter = colon - 1;
    ListLine parsed;
    parsed.target = std::string(line.substr(driveLetter));
    // For "C:\A.000 C:\A.SYS" the last colon is at 10 and driveLetter is 9, so the backup is the
    // first 8 characters, without the blank.
    parsed.backup = std::string(line.substr(0, driveLetter - 1));
    return parsed;
}

} // namespace pelvor
