/*
 * Collects lines until the stream fails; a file that did not open fails at the first read, which
 * gives the empty result.
 */
#include "tests/support/FileLines.h"

#include <fstream>

namespace hx::test {

std::vector<std::string> fileLines(const std::filesystem::path& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace hx::test
