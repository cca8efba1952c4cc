// The driver's own scroll commands: each becomes five line steps on the
// scroll bar of the window under the ordinary pointer.
#pragma once

#include "actions/ScrollBarSearch.h"
#include "lite/LiteWindow.h"

class ScrollCmdWindow : public LiteWindow {
public:
    ScrollCmdWindow();
    ~ScrollCmdWindow() override;

    MRESULT wndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;

    // A fresh process's pointer cache, for tests that run many turns in one
    // process.
    static void resetProcessState();

private:
    void post(ULONG command);

    ScrollBarSearch m_bars;
};
