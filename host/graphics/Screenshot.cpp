// The composed screen as an image and as a PNG file.
#include "DesktopComposer.h"
#include "GraphicsState.h"

#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <algorithm>

namespace hx {

namespace {

void toImage(const gfx::Surface& surface, ScreenImage& image)
{
    image.width = surface.width();
    image.height = surface.height();
    // One range covers the whole picture because the rows lie end to end without padding, bottom
    // row first on both sides.
    image.pixels.assign(surface.row(0), surface.row(0) + static_cast<size_t>(image.width) * image.height);
}

} // namespace

ScreenImage captureScreen()
{
    auto& state = gfx::GraphicsState::instance();
    gfx::PixelRect screen = gfx::DesktopComposer::screenRect();
    ScreenImage image;
    gfx::Surface fromDisplay;
    // A picture read back from the display is preferred; composing from the window surfaces is the
    // fallback.
    if (gfx::DesktopComposer::readFromDisplay(screen, fromDisplay)) {
        toImage(fromDisplay, image);
        return image;
    }
    // The snapshot is taken before the state's mutex is locked and the pruning runs after it is
    // released; only the composing and the copy happen under the lock.
    std::vector<gfx::Layer> layers = gfx::DesktopComposer::snapshot();
    {
        std::lock_guard lock(state.mutex);
        gfx::Surface composed;
        gfx::DesktopComposer::compose(state, layers, screen, composed);
        toImage(composed, image);
    }
    gfx::DesktopComposer::pruneSurfaces(state, layers);
    return image;
}

bool capturePresentationSpace(HPS hps, ScreenImage& image)
{
    auto& state = gfx::GraphicsState::instance();
    {
        std::lock_guard lock(state.mutex);
        gfx::PresentationSpace* ps = state.space(hps);
        if (!ps || !ps->target)
            return false;
        // A desktop space leaves the locked block without copying its target, because
        // captureScreen locks the same mutex itself.
        if (ps->kind != gfx::PresentationSpace::Kind::Desktop) {
            toImage(*ps->target, image);
            return true;
        }
    }
    image = captureScreen();
    return true;
}

namespace {

void copyRows(const gfx::Surface& surface, ScreenImage& image, bool topDown)
{
    image.width = surface.width();
    image.height = surface.height();
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // With topDown the rows are mirrored: for a height of 3, output row 0 comes from surface
        // row 2 and output row 2 from surface row 0.
        const uint32_t* from = surface.row(topDown ? image.height - 1 - y : y);
        std::copy(from, from + image.width, image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width);
    }
}

} // namespace

bool captureWindow(HWND hwnd, ScreenImage& image, bool topDown)
{
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp) || swp.cx <= 0 || swp.cy <= 0)
        return false;
    auto& state = gfx::GraphicsState::instance();
    // Taken before the lock, in the same order as in captureScreen.
    std::vector<gfx::Layer> layers = gfx::DesktopComposer::windowSnapshot(hwnd, swp.cx, swp.cy);
    std::lock_guard lock(state.mutex);
    // A window without visible children is its own surface.
    if (layers.size() == 1) {
        copyRows(*state.windowSurface(hwnd, swp.cx, swp.cy), image, topDown);
        return true;
    }
    // A real display asks for every paint of a window: one surface per
    // thread is composed into again and again.
    static thread_local gfx::Surface composed;
    // The rectangle starts at 0, 0, so the result is relative to the window and not to the screen.
    // copyRows then copies the pixels out, leaving the surface free for the next call.
    gfx::DesktopComposer::composeLayers(state, layers, { 0, 0, swp.cx, swp.cy }, composed);
    copyRows(composed, image, topDown);
    return true;
}

bool saveScreenshot(const std::string& pngPath)
{
    return writePng(pngPath, captureScreen());
}

} // namespace hx
