// A prefix of its own for a toolkit test program, made before the first
// host call reads it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace litetest {

inline bool install()
{
    std::string dir;
    if (const char* given = std::getenv("HX_LITE_TEST_PREFIX")) {
        dir = given;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-lite-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        std::ofstream(std::filesystem::path(dir) / "system.ini") << "[System]\nScreenWidth=800\nScreenHeight=600\n";
    }
    ::setenv("HX_LITE_TEST_PREFIX", dir.c_str(), 1);
    ::setenv("HALVIX_PREFIX", dir.c_str(), 1);
    ::setenv("HALVIX_BEEP_DELAY", "0", 1);
    ::unsetenv("HALVIX_SCENE");
    ::unsetenv("HALVIX_TRACE");
    return true;
}

} // namespace litetest
