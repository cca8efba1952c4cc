// The lines of a list file as a restore reads them: split into lines (CR LF
// as LF, long lines in pieces), each taken apart into backup and target.
#include "FuzzSupport.h"

#include "installer/LineSplitter.h"
#include "installer/ListLine.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pelvor::LineSplitter lines(text);
    std::string line;
    std::size_t pieces = 0;
    while (lines.next(line)) {
        FUZZ_CHECK(++pieces <= size);
        FUZZ_CHECK(line.size() <= pelvor::LineSplitter::MaxPiece + 1);
        FUZZ_CHECK(line.find('\0') == std::string::npos);
        std::optional<pelvor::ListLine> parsed = pelvor::parseListLine(line);
        if (!parsed)
            continue;
        // The target begins with its drive letter and ":"; the backup is
        // what stands before the blank in front of it. Neither keeps the
        // blanks at its end, nor the backup those at its start.
        FUZZ_CHECK(parsed->target.size() >= 2 && parsed->target[1] == ':');
        FUZZ_CHECK(parsed->backup.size() + 1 + parsed->target.size() <= line.size());
        FUZZ_CHECK(line.compare(line.find_first_not_of(" \t"), parsed->backup.size(), parsed->backup) == 0);
        FUZZ_CHECK(parsed->target.find('\n') == std::string::npos);
        FUZZ_CHECK(parsed->backup.empty() || (!blank(parsed->backup.front()) && !blank(parsed->backup.back())));
        FUZZ_CHECK(!blank(parsed->target.back()));
    }
    return 0;
}
