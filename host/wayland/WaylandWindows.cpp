/*
 * Picks the source of the foreign windows once, at opening; the ScreenWindow fallback is handed
 * the reason: "no SWAYSOCK" when the variable is unset or empty, otherwise the connect error.
 */
#include "WaylandWindows.h"

#include "ScreenWindow.h"
#include "SwayWindows.h"

#include <cstdlib>

namespace hx::wayland {

std::unique_ptr<WaylandWindows> WaylandWindows::open(WindowDisplay& display)
{
    const char* socket = std::getenv("SWAYSOCK");
    if (!socket || !*socket)
        return std::make_unique<ScreenWindow>(display, "no SWAYSOCK");
    std::string error;
    if (std::unique_ptr<SwayWindows> sway = SwayWindows::connect(display, socket, error))
        return sway;
    return std::make_unique<ScreenWindow>(display, error);
}

} // namespace hx::wayland
