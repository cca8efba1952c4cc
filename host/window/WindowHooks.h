// The window system's side of the first-queue hooks (FirstQueueHook.h).
#pragma once

namespace hx::win {

// Runs the hooks in the order they were added.
void runFirstQueueHooks();

} // namespace hx::win
