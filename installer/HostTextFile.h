// Reads a whole text file through the host's file calls, for the parsers
// that work on a byte buffer.
#pragma once

#include <halvix/errors.h>

#include <string>

namespace pelvor {

class HostTextFile {
public:
    // Text files of the installer are small; a larger one is refused.
    static constexpr std::size_t MaxSize = 64u << 20;

    // 0 with the file's bytes in `contents`, or the failing call's code.
    static APIRET read(const std::string& path, std::string& contents);
};

} // namespace pelvor
