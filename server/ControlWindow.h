// The server's invisible control window on the main thread: other velmar
// processes ("-q", "-i"), the server thread and the driver reader post
// WM_STOPSERVER to it to stop the server.
#pragma once

#include "input/DeviceMessages.h"
#include "lite/LiteWindow.h"

class ControlWindow : public LiteWindow {
public:
    ControlWindow();
    ~ControlWindow() override;

    MRESULT wndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;
};
