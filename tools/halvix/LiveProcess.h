// Whether a process named by a pid that some shared state recorded still
// runs: a process that was killed leaves its pid behind in what it shared.
#pragma once

#include <sys/types.h>

namespace halvix {

// False for a pid of no process and for one that has ended and not yet
// been reaped (a zombie does nothing any more).
bool processIsAlive(pid_t pid);

} // namespace halvix
