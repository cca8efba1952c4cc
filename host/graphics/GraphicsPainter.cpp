// The window system's own classes drawn with the graphics calls.
#include <halvix/graphics.h>
#include <halvix/host/GraphicsPainter.h>

namespace hx {

namespace {

// Passing 0 as the space makes WinBeginPaint create one, which end must give back through
// WinEndPaint. text changes the space's current colour and position, while fill leaves both alone.
class BuiltinPainter final : public WindowPainter {
public:
    HPS begin(HWND hwnd, RECTL* update) override { return WinBeginPaint(hwnd, 0, update); }
    void fill(HPS hps, const RECTL& area, ULONG rgb) override { WinFillRect(hps, &area, RGB_COLOR(rgb)); }
    void text(HPS hps, POINTL at, const char* chars, LONG count, ULONG rgb) override
    {
        GpiSetColor(hps, RGB_COLOR(rgb));
        GpiCharStringAt(hps, &at, count, chars);
    }
    void end(HPS hps) override { WinEndPaint(hps); }
    SIZEL cell() const override { return { HX_CHAR_WIDTH, HX_CHAR_HEIGHT }; }
};

// constinit guarantees initialisation before any dynamic initialiser runs, so other static objects
// may already use the painter.
constinit BuiltinPainter g_painter;

} // namespace

WindowPainter& graphicsPainter()
{
    return g_painter;
}

} // namespace hx
