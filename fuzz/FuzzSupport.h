// What the fuzz targets share: a private host prefix (a fuzz run never
// touches the user's own), and a check that ends the run loudly when a
// property of the code under test does not hold.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzz {

// Every fuzz run gets a prefix of its own, made before the first host call:
// a given HALVIX_PREFIX is kept only when it is not the default one.
inline void usePrivatePrefix()
{
    const char* given = std::getenv("HALVIX_PREFIX");
    if (given && *given)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "hx-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    ::setenv("HALVIX_PREFIX", pattern.c_str(), 1);
    ::setenv("HALVIX_BEEP_DELAY", "0", 1);
    // A run that ends by its limits goes through exit; one that found a
    // fault leaves the prefix as the fault left it.
    static const std::filesystem::path made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
}

[[noreturn]] inline void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::fail(#cond, __FILE__, __LINE__))
