// The calling thread's last window-system error, the value WinGetLastError
// gives (and clears). Host families other than the window system report
// their failures through this setter.
#pragma once

#include <halvix/types.h>

namespace hx {

void setLastError(ULONG code);

} // namespace hx
