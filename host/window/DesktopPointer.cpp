#include <halvix/host/DesktopPointer.h>
#include <halvix/window.h>

namespace hx {

namespace {

// Moves the pointer the way WinSetPointerPos does, so that the window under
// it hears of the move.
class EmbeddedPointer final : public OrdinaryPointer {
public:
    void moveBy(LONG dx, LONG dy) override
    {
        POINTL p;
        if (WinQueryPointerPos(HWND_DESKTOP, &p))
            WinSetPointerPos(HWND_DESKTOP, p.x + dx, p.y + dy);
    }
};

// Trivially destructible: a device read on a thread that outlives the
// process's static objects still finds it whole.
constinit EmbeddedPointer g_pointer;

} // namespace

OrdinaryPointer& desktopPointer()
{
    return g_pointer;
}

} // namespace hx
