// A prefix of its own for a window-system test program, made before the
// first host call reads it, plus small helpers shared by the tests.
#pragma once

#include <halvix/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wintest {

inline const std::filesystem::path& root()
{
    static const std::filesystem::path dir = [] {
        if (const char* given = std::getenv("HX_WINDOW_TEST_PREFIX"))
            return std::filesystem::path(given);
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-window-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::filesystem::path made(pattern);
        std::ofstream(made / "system.ini") << "[System]\nScreenWidth=800\nScreenHeight=600\n";
        return made;
    }();
    return dir;
}

// Call from a static initialiser, before any host call.
inline bool install()
{
    ::setenv("HALVIX_PREFIX", root().c_str(), 1);
    ::setenv("HX_WINDOW_TEST_PREFIX", root().c_str(), 1);
    ::setenv("HALVIX_TRACE", (root() / "trace.log").c_str(), 1);
    ::setenv("HALVIX_BEEP_DELAY", "0", 1);
    ::unsetenv("HALVIX_SCENE");
    return true;
}

// Runs the calling thread's queue until it has nothing more.
inline void drain()
{
    QMSG q;
    while (WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(0, &q);
}

// One message a recording window procedure saw.
struct Seen {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    std::thread::id thread;
};

} // namespace wintest
