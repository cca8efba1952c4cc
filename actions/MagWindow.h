// The magnifier: a small window that the second device carries over the
// screen, showing the area under it (below mode, from a kept copy of the
// screen) or just above it (above mode, straight from the desktop),
// enlarged two or three times. Ordinary clicks on the picture are passed on
// to the window at the corresponding point of the real screen.
#pragma once

#include "lite/LiteBitmap.h"
#include "lite/LiteWindow.h"

#include <cstdint>

class MagWindow : public LiteWindow {
public:
    // On the server thread, after the device object exists.
    MagWindow();
    ~MagWindow() override;

    MRESULT wndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;

    // Retakes the background (below mode) or repaints (above mode).
    void refresh();
    // The window's new lower-left corner, in screen coordinates.
    void moveTo(std::int32_t x, std::int32_t y);
    // A pointer position in the magnifier (position, window) becomes the
    // window that the picture shows there and the position in it.
    void mapPoint(MPARAM& position, HWND& window);

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t sizeFactor = 1;
    std::int32_t zoom = 1;
    std::int32_t lastX = -1000;
    std::int32_t lastY = -1000;
    LiteBitmap background { 100, 100, 0 };
    LiteBitmap scratch { 100, 100, 0 };
    bool hitTransparent = false;

private:
    static bool aboveMode();
    void paint();
    void resize();
    void setDeviceBounds();
    // WM_OPEN carries the pointer position in mp2, the others in mp1.
    MRESULT passClick(ULONG msg, MPARAM mp1, MPARAM mp2, bool positionInMp2);
    MRESULT onChar(MPARAM mp1, MPARAM mp2);
    MRESULT onDeviceMotion(MPARAM mp2);
    MRESULT onDeviceButton(MPARAM mp1);
    MRESULT onTimer(HWND hwnd, MPARAM mp1, MPARAM mp2);
    // The desktop's presentation space; a failure ends the process.
    static HPS desktopSpace();
    // A window's rectangle mapped to desktop coordinates.
    static RECTL screenRect(HWND queried, HWND mappedFrom);
};
