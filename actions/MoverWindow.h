// The window-moving action: a click of the second device's button 1 takes
// hold of the top-level window under the ordinary pointer, and the device's
// motion then moves it.
#pragma once

#include "lite/LiteWindow.h"

#include <cstdint>

class MoverWindow : public LiteWindow {
public:
    MoverWindow();
    ~MoverWindow() override;

    MRESULT wndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;
    void grab();

    HWND grabbed = 0;
    std::int32_t screenCx = 0;
    std::int32_t screenCy = 0;

private:
    void moveTo(HWND window, MPARAM position);
};
