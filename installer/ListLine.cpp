#include "installer/ListLine.h"

#include "installer/TextUtil.h"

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
    std::string_view backup = line.substr(0, driveLetter - 1);
    parsed.backup = std::string(backup.substr(skipBlanks(backup)));
    // A list edited by hand may keep blanks an editor left at the ends of
    // its paths, or two blanks between them; a path taken with them would
    // name a file beside the one meant, and a restore would create that
    // file and report success while the target stays as it was.
    trimTrailingBlanks(parsed.target);
    trimTrailingBlanks(parsed.backup);
    return parsed;
}

} // namespace pelvor
