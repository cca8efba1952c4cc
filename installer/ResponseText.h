// The response file's lines: comments, KEY = value lines and INCLUDE lines.
// The parser works on a byte buffer; reading an included file is left to
// the caller, so that it can be driven without any file.
#pragma once

#include "installer/KeySpec.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pelvor {

class ResponseText {
public:
    // How deep INCLUDE may nest, and how many files one run may read in
    // all: a file that includes itself, or includes itself twice per line,
    // ends instead of recursing or multiplying without end.
    static constexpr int MaxDepth = 16;
    static constexpr int MaxFiles = 64;

    // Reads the named file (already upper-cased) and parses it at depth + 1
    // by calling parse() again; its result is ignored.
    using IncludeHandler = std::function<void(const std::string& name, ResponseText& reader, int depth)>;
    // Called for the first INCLUDE that would go past the bounds (later ones
    // are passed over in silence).
    using LimitHandler = std::function<void(const std::string& name)>;

    ResponseText(std::span<const KeySpec> keys, IncludeHandler include, LimitHandler limit);

    // Counts one file read; false when the bound has been reached.
    bool admitFile(const std::string& name, int depth);
    void parse(std::string_view text, int depth);

private:
    void parseLine(std::string line, int depth);
    void applyKeys(const std::string& line);

    std::span<const KeySpec> m_keys;
    IncludeHandler m_include;
    LimitHandler m_limit;
    int m_files = 0;
    bool m_limitReached = false;
};

} // namespace pelvor
