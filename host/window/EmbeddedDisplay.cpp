#include "EmbeddedDisplay.h"

#include <halvix/host/EmbeddedDesktop.h>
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
    long side = prefix.settingInt("System", key, defaultValue);
    if (side >= 1 && side <= MaxScreenSide)
        return LONG(side);
    prefix.warnBadValue("System", key, std::to_string(side), std::to_string(defaultValue));
    return LONG(defaultValue);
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
    return EmbeddedDesktop::instance().buttonsHeld();
}

} // namespace hx::win
