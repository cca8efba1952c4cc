/*
 * Works out which windows show where and builds a picture of a region by copying their stored
 * surfaces over one another. A snapshot call reads the layout from the window system into a list
 * of layers, bottom first; a compose call then turns that list into pixels while its caller holds
 * the graphics mutex. The list and the region must share one coordinate system: the screen's for
 * snapshot, the window's own for windowSnapshot. Pixels can instead come straight from the
 * display, and surfaces of windows that are gone are dropped separately.
 */
#include "DesktopComposer.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/window.h>

#include <cstring>
#include <utility>

namespace hx::gfx {

namespace {

// Appends each visible child of parent and then, recursively, that child's own children, so a
// later layer lies above an earlier one. The origin is the parent's position in the output
// coordinates, because window positions are relative to the parent.
void collect(HWND parent, int originX, int originY, const PixelRect& clip, std::vector<Layer>& out)
{
    std::vector<HWND> children;
    HENUM henum = WinBeginEnumWindows(parent);
    if (henum == 0)
        return;
    while (HWND child = WinGetNextWindow(henum))
        children.push_back(child);
    // The enumeration is closed before the recursion starts, so only one is open at a time however
    // deep the tree is.
    WinEndEnumWindows(henum);
    // The enumeration gives the topmost first; composition paints upward.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!WinIsWindowVisible(*it))
            continue;
        SWP swp;
        if (!WinQueryWindowPos(*it, &swp) || swp.cx <= 0 || swp.cy <= 0)
            continue;
        int x = originX + swp.x;
        int y = originY + swp.y;
        // With the parent's origin at (100, 50), a 30 by 40 child at (10, 20) gets the frame {
        // 110, 70, 140, 110 }. The frame stays unclipped because composition needs it to find the
        // offset into the window's surface.
        Layer layer { *it, { x, y, x + swp.cx, y + swp.cy }, {} };
        layer.visible = layer.frame.intersected(clip);
        // Children are clipped to this rectangle, so when it is empty the whole subtree can be
        // skipped.
        if (layer.visible.empty())
            continue;
        out.push_back(layer);
        collect(*it, x, y, layer.visible, out);
    }
}

} // namespace

PixelRect DesktopComposer::screenRect()
{
    int cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    int cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // If either size is unusable both are replaced, so the result is never empty.
    if (cx <= 0 || cy <= 0) {
        cx = 640;
        cy = 480;
    }
    return { 0, 0, cx, cy };
}

std::vector<Layer> DesktopComposer::snapshot()
{
    std::vector<Layer> layers;
    collect(HWND_DESKTOP, 0, 0, screenRect(), layers);
    return layers;
}

bool DesktopComposer::readFromDisplay(const PixelRect& region, Surface& out)
{
    std::vector<std::uint32_t> pixels(std::size_t(region.width()) * std::size_t(region.height()));
    RECTL area { region.x0, region.y0, region.x1, region.y1 };
    if (region.empty() || !hx::displaySide().readScreen(area, pixels.data()))
        return false;
    // out is replaced only after the read has succeeded; on false it keeps its former contents.
    out = Surface(region.width(), region.height(), 0);
    for (int y = 0; y < region.height(); ++y)
        std::memcpy(out.row(y), pixels.data() + std::size_t(y) * std::size_t(region.width()),
            std::size_t(region.width()) * sizeof(std::uint32_t));
    return true;
}

std::vector<Layer> DesktopComposer::windowSnapshot(HWND hwnd, int cx, int cy)
{
    std::vector<Layer> layers;
    PixelRect whole { 0, 0, cx, cy };
    // The window itself is the bottom layer, and its visibility is not checked, unlike that of its
    // descendants.
    layers.push_back(Layer { hwnd, whole, whole });
    collect(hwnd, 0, 0, whole, layers);
    return layers;
}

void DesktopComposer::compose(
    GraphicsState& state, const std::vector<Layer>& layers, const PixelRect& region, Surface& out)
{
    out = Surface(region.width(), region.height(), 0);
    PixelRect screen = screenRect();
    auto desktop = state.desktopSurface(screen.width(), screen.height());
    // The desktop surface starts at screen position (0, 0), so the region serves unchanged as the
    // source rectangle.
    out.copyFrom(*desktop, region, 0, 0);
    composeLayersOver(state, layers, region, out);
}

void DesktopComposer::composeLayers(
    GraphicsState& state, const std::vector<Layer>& layers, const PixelRect& region, Surface& out)
{
    out.reset(region.width(), region.height(), 0);
    composeLayersOver(state, layers, region, out);
}

void DesktopComposer::composeLayersOver(
    GraphicsState& state, const std::vector<Layer>& layers, const PixelRect& region, Surface& out)
{
    for (const Layer& layer : layers) {
        PixelRect part = layer.visible.intersected(region);
        if (part.empty())
            continue;
        auto surface = state.windowSurface(layer.hwnd, layer.frame.width(), layer.frame.height());
        // One part is expressed in two systems. For a frame starting at (100, 50) and a region {
        // 50, 40, 250, 140 }, a fully visible 200 by 200 window gives the part { 100, 50, 250, 140
        // }, the source { 0, 0, 150, 90 } and the target position (50, 10).
        PixelRect source { part.x0 - layer.frame.x0, part.y0 - layer.frame.y0, part.x1 - layer.frame.x0,
            part.y1 - layer.frame.y0 };
        out.copyFrom(*surface, source, part.x0 - region.x0, part.y0 - region.y0);
    }
}

void DesktopComposer::pruneSurfaces(GraphicsState& state, const std::vector<Layer>& layers)
{
    std::vector<HWND> live;
    live.reserve(layers.size());
    for (const Layer& layer : layers)
        live.push_back(layer.hwnd);
    std::vector<HWND> others;
    {
        std::lock_guard lock(state.mutex);
        others = state.surfacesNotIn(std::move(live));
    }
    // Absence from the layers does not prove that a window is gone, since a hidden one is absent
    // too. Each candidate is therefore checked with the window system, between the two locked
    // sections so that the mutex is free meanwhile.
    std::vector<HWND> dead;
    for (HWND hwnd : others) {
        if (!WinIsWindow(0, hwnd))
            dead.push_back(hwnd);
    }
    if (dead.empty())
        return;
    std::lock_guard lock(state.mutex);
    for (HWND hwnd : dead)
        state.dropSurface(hwnd);
}

} // namespace hx::gfx
