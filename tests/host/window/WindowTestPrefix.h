// A prefix of its own for a window-system test program, made before the
// first host call reads it, plus small helpers shared by the tests.
#pragma once

#include "tests/support/Eventually.h"
#include "tests/support/TemporaryPrefix.h"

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

inline hx::test::TemporaryPrefix& prefix()
{
    static hx::test::TemporaryPrefix made(
        "hx-window", "[System]\nScreenWidth=800\nScreenHeight=600\n", hx::test::TemporaryPrefix::Trace::InPrefix);
    return made;
}

inline const std::filesystem::path& root()
{
    return prefix().root();
}

// Call from a static initialiser, before any host call.
inline bool install()
{
    prefix();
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
