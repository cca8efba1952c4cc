/*
 * Pumps the calling thread's queue through its anchor block, either blocking until WM_QUIT or
 * draining what already waits.
 */
#include "lite/MessageLoop.h"

#include "lite/LiteWindowResources.h"

#include <halvix/window.h>

ULONG messageLoop()
{
    HAB hab = LiteWindowResources::anchorBlock();
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    return 0;
}

ULONG flushMessages()
{
    HAB hab = LiteWindowResources::anchorBlock();
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
        // Returning at once leaves any messages behind WM_QUIT queued for a later call.
        if (qmsg.msg == WM_QUIT)
            return WM_QUIT;
        WinDispatchMsg(hab, &qmsg);
    }
    return 0;
}
