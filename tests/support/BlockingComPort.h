// A COM port opened for a read that blocks: its wait-for-something time-out
// is ten minutes, so only data or a kill of the reading thread ends the read.
#pragma once

#include <halvix/files.h>

namespace hx::test {

// Opens `name` exclusively and sets that time-out; the first failing call's
// return code, or 0 with *port open.
APIRET openBlockingComPort(const char* name, HFILE* port);

} // namespace hx::test
