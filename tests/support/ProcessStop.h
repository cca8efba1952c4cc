// For tests: stopping a child process by its pid.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace hx::test {

// SIGTERM, then up to `grace` for it to end, then SIGKILL; reaps it.
void stopProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
// Reaps the child if it has ended; true when it has (or is no child).
bool reapIfEnded(pid_t pid);

} // namespace hx::test
