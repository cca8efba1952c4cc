// Work that starts with the process's first message queue. The window
// system knows nothing of what lies above it; the families above it that
// must come up with the desktop (the configured scene of sample
// applications) add a hook when the host is put together, before any queue
// exists.
#pragma once

namespace hx {

using FirstQueueHook = void (*)();

// hook runs once, on the thread that makes the process's first message
// queue, right after it is made; it must return at once. At most eight
// hooks; a hook added after the first queue never runs.
void addFirstQueueHook(FirstQueueHook hook);

} // namespace hx
