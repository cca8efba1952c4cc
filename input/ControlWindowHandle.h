// The server's control window handle: set by the server once the window
// exists, read by the driver reader thread to ask the server to stop.
#pragma once

#include <halvix/types.h>

#include <atomic>

extern std::atomic<HWND> g_controlWindow;
