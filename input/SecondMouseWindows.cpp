// Where the device's messages leave for the window system.
#include "input/SecondMouse.h"

#include "lite/LiteWindowResources.h"

#include <halvix/window.h>

#if __has_include("lite/LiteWindow.h")
#include "lite/LiteWindow.h"
#define SECOND_MOUSE_HAS_LITE_WINDOW 1
#endif

bool SecondMouse::PostTo(LiteWindow* window, ULONG msg, MPARAM mp1, MPARAM mp2)
{
#ifdef SECOND_MOUSE_HAS_LITE_WINDOW
    return window->postMsg(msg, mp1, mp2);
#else
    (void)window, (void)msg, (void)mp1, (void)mp2;
    return false;
#endif
}

void SecondMouse::ReaderFinished()
{
    finished = 1;
    LiteWindow* window = actionWindow.load(std::memory_order_relaxed);
    if (window)
        PostTo(window, WM_QUIT, 0, 0);
    else
        WinPostQueueMsg(LiteWindowResources::messageQueue(), WM_QUIT, 0, 0);
}
