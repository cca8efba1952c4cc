#include "EmbeddedDisplay.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/Prefix.h>

#include <string>

namespace hx::win {

namespace {

// The screen is one surface of width × height pixels: a size the user
// wrote that is not positive, or so large that the surface cannot be made,
// gives the default instead.
constexpr long MaxScreenSide = 8192;

LONG screenSide(const Prefix& prefix, const char* key, long defaultValue)
{
    return LONG(prefix.settingInt("System", key, defaultValue, 1, MaxScreenSide));
}

} // namespace

SIZEL EmbeddedDisplay::screenSize() const
{
    const Prefix& prefix = Prefix::current();
    return SIZEL { screenSide(prefix, "ScreenWidth", 1024), screenSide(prefix, "ScreenHeight", 768) };
}

POINTL EmbeddedDisplay::pointerPosition() const
{
    return POINTL { m_x.load(std::memory_order_relaxed), m_y.load(std::memory_order_relaxed) };
}

void EmbeddedDisplay::setPointerPosition(POINTL p)
{
    m_x.store(p.x, std::memory_order_relaxed);
    m_y.store(p.y, std::memory_order_relaxed);
}

ULONG EmbeddedDisplay::pointerButtons() const
{
    return DesktopInput::instance().buttonsHeld();
}

} // namespace hx::win
