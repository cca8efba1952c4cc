#include "actions/MoverWindow.h"

#include "actions/AppScrollDelivery.h"

#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindowResources.h"
#include "settings/AppRules.h"
#include "settings/Settings.h"

#include <halvix/host/ForeignWindow.h>
#include <halvix/kernel.h>

MoverWindow::MoverWindow()
{
    objectWindowInit();
    screenCx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    screenCy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
}

// A held window simply stays where it is.
MoverWindow::~MoverWindow() = default;

MRESULT MoverWindow::wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case UM_DEVICE_BUTTON:
        if (mp1 == WM_BUTTON1CLICK)
            grab();
        break;
    case UM_DEVICE_MOTION:
        moveTo(window, mp2);
        break;
    default:
        break;
    }
    return 0;
}

// Only the newest of the queued positions counts: a burst of motion moves
// the window once.
void MoverWindow::moveTo(HWND window, MPARAM position)
{
    QMSG queued;
    while (
        WinPeekMsg(LiteWindowResources::anchorBlock(), &queued, window, UM_DEVICE_MOTION, UM_DEVICE_MOTION, PM_REMOVE))
        position = queued.mp2;
    if (!grabbed)
        return;
    ULONG flags = g_settings.moveRaise != 0 ? (SWP_MOVE | SWP_ZORDER) : SWP_MOVE;
    if (!WinSetWindowPos(grabbed, HWND_TOP, SHORT1FROMMP(position), SHORT2FROMMP(position), 0, 0, flags)) {
        DosBeep(1000, 100);
        grabbed = 0;
    }
}

namespace {

// A per-application rule with move=0 refuses the window as a screen-sized
// one is refused.
bool movableByRule(HWND window)
{
    std::optional<AppRule> rule = AppRules::shared().find(AppScrollDelivery::ruledClass(window));
    return !rule || rule->move;
}

} // namespace

void MoverWindow::grab()
{
    POINTL point;
    WinQueryPointerPos(HWND_DESKTOP, &point);
    grabbed = WinWindowFromPoint(HWND_DESKTOP, &point, FALSE);
    if (!grabbed) {
        DosBeep(2000, 100);
        return;
    }
    SWP swp;
    // A window that is gone by now cannot be taken either, nor one that
    // the display says cannot be moved, nor one its application's rule
    // leaves alone.
    if (!WinQueryWindowPos(grabbed, &swp) || !(screenCx > swp.cx && screenCy > swp.cy) || !hx::windowMovable(grabbed)
        || !movableByRule(grabbed)) {
        DosBeep(1000, 100);
        grabbed = 0;
        return;
    }
    // Without a device there is no pointer to carry the window: nothing to
    // bound or place, but the window is still held for the device to come.
    if (SecondMouse* device = secondMouse) {
        device->minX = 1 - swp.cx;
        device->minY = 1 - swp.cy;
        device->maxX = screenCx - 1;
        device->maxY = screenCy - 1;
        // The reader thread moves the pointer on its own; it must not see a
        // new x with an old y.
        DosEnterCritSec();
        device->ptrX = swp.x;
        device->ptrY = swp.y;
        DosExitCritSec();
    }
    if (g_settings.moveRaise != 0)
        WinSetWindowPos(grabbed, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    DosBeep(1000, 20);
}
