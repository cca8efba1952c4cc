// One line of a list file: "<backup path> <target path>". The target is
// found from the line's last ":" (its drive letter stands before it), so
// that blanks inside the backup path need no quoting; blanks and tabs at
// the ends of either path are not part of it. Pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

struct ListLine {
    std::string backup;
    std::string target;
};

// Empty for a line that does not have that form (no ":", or fewer than six
// characters before the last one).
std::optional<ListLine> parseListLine(std::string_view line);

} // namespace pelvor
