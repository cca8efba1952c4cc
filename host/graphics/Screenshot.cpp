// The composed screen as an image and as a PNG file.
#include "DesktopComposer.h"
#include "GraphicsState.h"

#include <halvix/host/Screenshot.h>

namespace hx {

ScreenImage captureScreen()
{
    auto& state = gfx::GraphicsState::instance();
    std::vector<gfx::Layer> layers = gfx::DesktopComposer::snapshot();
    gfx::PixelRect screen = gfx::DesktopComposer::screenRect();
    ScreenImage image;
    {
        std::lock_guard lock(state.mutex);
        gfx::Surface composed;
        gfx::DesktopComposer::compose(state, layers, screen, composed);
        image.width = composed.width();
        image.height = composed.height();
        image.pixels.assign(composed.row(0), composed.row(0) + static_cast<size_t>(image.width) * image.height);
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
        if (ps->kind != gfx::PresentationSpace::Kind::Desktop) {
            const gfx::Surface& surface = *ps->target;
            image.width = surface.width();
            image.height = surface.height();
            image.pixels.assign(surface.row(0), surface.row(0) + static_cast<size_t>(image.width) * image.height);
            return true;
        }
    }
    image = captureScreen();
    return true;
}

bool saveScreenshot(const std::string& pngPath)
{
    return writePng(pngPath, captureScreen());
}

} // namespace hx
