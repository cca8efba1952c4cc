// The host's system shutdown of a process: SIGTERM, SIGINT or SIGHUP sends
// WM_QUIT to every queue that has not cancelled shutdown.
#pragma once

namespace hx::win {

// Installs the signal handlers and the host thread that posts the quit
// messages; only the first call does anything.
void installShutdownHandler();
// What the host thread does for one signal; also used by tests.
void shutdownQueues();

} // namespace hx::win
