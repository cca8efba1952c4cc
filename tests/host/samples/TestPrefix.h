// Gives a test program a prefix of its own, made before the first host call
// reads it: a fresh temporary directory, no configured scene, beeps without
// their waits, and the trace in a file of the prefix.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace testprefix {

inline const std::filesystem::path& root()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-scene-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

inline std::filesystem::path tracePath()
{
    return root() / "trace.log";
}

// Call before any host call, e.g. from a static initialiser of the test.
inline void install()
{
    ::setenv("HALVIX_PREFIX", root().c_str(), 1);
    ::setenv("HALVIX_TRACE", tracePath().c_str(), 1);
    ::setenv("HALVIX_BEEP_DELAY", "0", 1);
    ::unsetenv("HALVIX_SCENE");
}

inline std::string traceText()
{
    std::ifstream in(tracePath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testprefix
