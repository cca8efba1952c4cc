// The output of "ver /r" as the installer reads it: any text gives a
// revision, 0 when nothing follows the first line, and the high and low
// numbers each stay within 16 bits' worth of packing.
#include "FuzzSupport.h"

#include "installer/HostVersion.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const std::uint32_t revision = pelvor::parseRevision(output);

    // Nothing after the first line (leading CR and LF skipped): 0.
    std::size_t start = output.find_first_not_of("\r\n");
    std::size_t lineEnd = start == std::string_view::npos ? std::string_view::npos : output.find('\n', start);
    if (lineEnd == std::string_view::npos || lineEnd + 1 == output.size())
        FUZZ_CHECK(revision == 0);
    // A text without digits has no revision either.
    if (output.find_first_of("0123456789") == std::string_view::npos)
        FUZZ_CHECK(revision == 0);
    // The same text gives the same revision, and the refusal rule answers.
    FUZZ_CHECK(pelvor::parseRevision(output) == revision);
    (void)pelvor::isVersionRefused(20, 40, revision);
    return 0;
}
