// Trace lines of the window system (documented in host/README.md).
#pragma once

#include <halvix/host/Trace.h>
#include <halvix/types.h>

#include <cinttypes>

namespace hx::win {

inline void traceMessage(const char* event, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (hx::traceEnabled())
        hx::trace(event, "0x%08x 0x%x 0x%" PRIxPTR " 0x%" PRIxPTR, hwnd, msg, mp1, mp2);
}

} // namespace hx::win
