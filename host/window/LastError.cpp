/*
 * Stores an error code in the current thread state, replacing the last.
 */
#include "ThreadState.h"

#include <halvix/host/LastError.h>

namespace hx {

void setLastError(ULONG code)
{
    win::ThreadState::current().lastError = code;
}

} // namespace hx
