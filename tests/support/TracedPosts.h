// For tests: the window messages a host trace shows posted, found by the
// message's named constant (UM_DEVICE_MOTION, WM_QUIT, WM_VSCROLL) rather
// than by its number as the trace prints it. The trace's lines are
//   MS PID TID post 0x<hwnd> 0x<msg> 0x<mp1> 0x<mp2>
// as host/README.md documents them.
#pragma once

#include <halvix/types.h>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace hx::test {

struct TracedPost {
    long ms = 0;
    pid_t pid = 0;
    ULONG hwnd = 0;
    ULONG msg = 0;
    ULONG mp1 = 0;
    ULONG mp2 = 0;
    // mp1 and mp2 as two 16-bit halves, low first, sign-extended.
    int mp1Low() const { return static_cast<short>(mp1 & 0xFFFF); }
    int mp2Low() const { return static_cast<short>(mp2 & 0xFFFF); }
    int mp2High() const { return static_cast<short>(mp2 >> 16); }
};

// The posts of `msg` in the trace file, in order; none when it cannot be
// read. A line that is not a whole post line is skipped.
std::vector<TracedPost> tracedPosts(const std::filesystem::path& trace, ULONG msg);

} // namespace hx::test
