// Composition of the screen from the windows' surfaces. The layout is read
// from the window system each time (nothing is cached, so a window that has
// just been hidden or moved is already accounted for); the pixels are then
// copied under the graphics mutex.
#pragma once

#include "GraphicsState.h"
#include "Surface.h"

#include <halvix/types.h>

#include <vector>

namespace hx::gfx {

// One visible window, in screen coordinates, clipped to its ancestors.
struct Layer {
    HWND hwnd = 0;
    PixelRect frame;
    PixelRect visible;
};

class DesktopComposer {
public:
    // Reads the window tree (without the graphics mutex): the visible
    // top-level windows bottom to top, each followed by its visible
    // children, bottom to top, recursively.
    static std::vector<Layer> snapshot();
    static PixelRect screenRect();

    // With the mutex held: region of the screen composed into out, which
    // takes the region's size; parts of the region off the screen are
    // left black.
    static void compose(GraphicsState& state, const std::vector<Layer>& layers, const PixelRect& region, Surface& out);
    // With the mutex held: the layers over a plain region (no desktop
    // background), into out of the region's size.
    static void composeLayers(
        GraphicsState& state, const std::vector<Layer>& layers, const PixelRect& region, Surface& out);

    // The region as the display side shows it, when the display keeps
    // pixels of its own (a real screen); false for the embedded desktop,
    // whose screen is composed. Takes no lock.
    static bool readFromDisplay(const PixelRect& region, Surface& out);
    // Reads the layout of one window and its visible descendants, in the
    // window's own coordinates.
    static std::vector<Layer> windowSnapshot(HWND hwnd, int cx, int cy);

    // Forgets the surfaces of windows that no longer exist (takes the
    // mutex itself).
    static void pruneSurfaces(GraphicsState& state, const std::vector<Layer>& layers);

private:
    static void composeLayersOver(
        GraphicsState& state, const std::vector<Layer>& layers, const PixelRect& region, Surface& out);
};

} // namespace hx::gfx
