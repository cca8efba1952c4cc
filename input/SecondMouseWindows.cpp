// Where the device's messages leave for the window system.
#include "input/SecondMouse.h"

#include "lite/LiteWindow.h"
#include "lite/LiteWindowResources.h"

#include <halvix/window.h>

bool SecondMouse::PostTo(LiteWindow* window, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return window->postMsg(msg, mp1, mp2) != 0;
}

void SecondMouse::ReaderFinished()
{
    finished = 1;
    // Made before actionWindow is read and destroyed after the post, so the delivery spans both.
    Delivery delivery(deliveries);
    LiteWindow* window = actionWindow.load();
    // Without an action window, WM_QUIT goes straight to the message queue.
    if (window)
        PostTo(window, WM_QUIT, 0, 0);
    else
        WinPostQueueMsg(LiteWindowResources::messageQueue(), WM_QUIT, 0, 0);
}
