#include "GraphicsState.h"

#include <halvix/host/Prefix.h>
#include <halvix/window.h>

#include <algorithm>
#include <cstdlib>

namespace hx::gfx {

// [Graphics] Background of system.ini, hexadecimal 0xRRGGBB or RRGGBB.
uint32_t GraphicsState::configuredBackground()
{
    constexpr uint32_t fallback = 0x00406080;
    std::string text = hx::Prefix::current().setting("Graphics", "Background", "");
    if (text.empty())
        return fallback;
    // Hexadecimal digits only: strtoul would take a sign or blanks too.
    std::string digits = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? text.substr(2) : text;
    bool valid = !digits.empty() && digits.size() <= 6
        && digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!valid) {
        hx::Prefix::current().warnBadValue("Graphics", "Background", text, "406080");
        return fallback;
    }
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

GraphicsState& GraphicsState::instance()
{
    static GraphicsState state;
    return state;
}

GraphicsState::GraphicsState()
    : m_background(configuredBackground())
{
}

std::shared_ptr<Surface> GraphicsState::windowSurface(HWND hwnd, int cx, int cy)
{
    // A window may be far larger than the screen (a scene line, another
    // program's WinSetWindowPos), but no more than a screen of it is seen
    // at once: its pixels are kept up to the screen's size on each side,
    // so that no window size makes a surface that cannot be had.
    cx = std::clamp(cx, 0, std::max(1, static_cast<int>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN))));
    cy = std::clamp(cy, 0, std::max(1, static_cast<int>(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN))));
    auto& surface = m_windowSurfaces[hwnd];
    if (!surface)
        surface = std::make_shared<Surface>(cx, cy, kUnpaintedWindow);
    else
        surface->resize(cx, cy, kUnpaintedWindow);
    return surface;
}

std::shared_ptr<Surface> GraphicsState::desktopSurface(int cx, int cy)
{
    if (!m_desktop)
        m_desktop = std::make_shared<Surface>(cx, cy, m_background);
    else
        m_desktop->resize(cx, cy, m_background);
    return m_desktop;
}

std::vector<HWND> GraphicsState::surfacesNotIn(std::vector<HWND> live) const
{
    // Sorted once, so that a desktop with many windows costs n log n here
    // rather than surfaces times windows.
    std::sort(live.begin(), live.end());
    std::vector<HWND> result;
    for (const auto& [hwnd, surface] : m_windowSurfaces) {
        if (!std::binary_search(live.begin(), live.end(), hwnd))
            result.push_back(hwnd);
    }
    return result;
}

void GraphicsState::dropSurface(HWND hwnd)
{
    m_windowSurfaces.erase(hwnd);
}

} // namespace hx::gfx
