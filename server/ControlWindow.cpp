#include "server/ControlWindow.h"

#include "input/ControlWindowHandle.h"
#include "server/SharedInstanceBlock.h"
#include "settings/Settings.h"

#include <halvix/kernel.h>

ControlWindow::ControlWindow()
{
    objectWindowInit();
    SharedInstanceBlock::instance().setControlWindow(hwnd);
    g_controlWindow.store(hwnd, std::memory_order_relaxed);
}

ControlWindow::~ControlWindow() = default;

MRESULT ControlWindow::wndProc(HWND, ULONG msg, MPARAM, MPARAM)
{
    if (msg == WM_STOPSERVER) {
        postMsg(WM_QUIT, 0, 0);
        if (g_settings.stopRequested == 0) {
            g_settings.stopRequested = 1;
            g_settings.requestStopReader();
            // The server thread is not waited for: this second is its time
            // to end its turn and put the driver back before the process ends.
            DosSleep(1000);
        }
    }
    return 0;
}
