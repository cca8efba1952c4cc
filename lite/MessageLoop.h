// The message loops of the toolkit's threads.
#pragma once

#include <halvix/types.h>

// Runs the calling thread's queue until WM_QUIT; returns 0.
ULONG messageLoop();
// Dispatches what is queued now; returns 42 when it met (and removed)
// WM_QUIT, which it does not dispatch, else 0.
ULONG flushMessages();
