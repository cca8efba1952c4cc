// How the window system's own classes (the frame's border and title bar,
// the scroll bar) get their pixels: the window system decides what goes
// where, and the graphics family, which lies above it, draws. It registers
// its painter when the host is put together; without one, the built-in
// windows are validated without being drawn.
#pragma once

#include <halvix/types.h>

namespace hx {

class WindowPainter {
public:
    // Starts painting the window as WinBeginPaint does, with the update
    // rectangle in *update; 0 when the window cannot be painted.
    virtual HPS begin(HWND hwnd, RECTL* update) = 0;
    // Colours are 0xRRGGBB.
    virtual void fill(HPS hps, const RECTL& area, ULONG rgb) = 0;
    // count characters of the built-in font, the first cell's lower-left
    // corner at `at`.
    virtual void text(HPS hps, POINTL at, const char* chars, LONG count, ULONG rgb) = 0;
    virtual void end(HPS hps) = 0;
    // The built-in font's character cell.
    virtual SIZEL cell() const = 0;

protected:
    // Never destroyed through this interface; painters live as long as the
    // process.
    ~WindowPainter() = default;
};

// Null takes the painter away.
void setWindowPainter(WindowPainter* painter);
// Null while none is registered.
WindowPainter* windowPainter();

} // namespace hx
