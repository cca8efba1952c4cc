// Graphics calls report failures where WinGetLastError reads them: the
// window system's per-thread state.
#include "GraphicsState.h"

#include "../window/ThreadState.h"

namespace hx::gfx {

void setError(ULONG code)
{
    hx::win::ThreadState::current().lastError = code;
}

} // namespace hx::gfx
