/*
 * Defines the shared handle; zero means no control window is known.
 */
#include "input/ControlWindowHandle.h"

std::atomic<HWND> g_controlWindow { 0 };
