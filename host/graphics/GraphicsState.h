// The graphics family's process-wide state: the handle tables of device
// contexts, presentation spaces and bitmaps, and every surface (bitmaps,
// windows, the desktop background). One mutex guards all of it, because
// windows paint on their own threads while others read the desktop. The
// window system is never called while the mutex is held.
#pragma once

#include "Surface.h"

#include <halvix/host/HandleTable.h>
#include <halvix/types.h>

#include <map>
#include <memory>
#include <mutex>

namespace hx::gfx {

struct DeviceContext {
    HPS associated = 0;
};

struct Bitmap {
    std::shared_ptr<Surface> surface;
    HPS selectedIn = 0;
};

struct PresentationSpace {
    enum class Kind { Memory, Window, Desktop };
    Kind kind = Kind::Memory;
    HDC hdc = 0;
    HWND hwnd = 0;
    HBITMAP bitmap = 0;
    // Where drawing goes: the selected bitmap, the window's or the
    // desktop's surface; null for a memory space without a bitmap.
    std::shared_ptr<Surface> target;
    uint32_t colour = 0;
    POINTL position;
    bool fromBeginPaint = false;
};

class GraphicsState {
public:
    static GraphicsState& instance();

    // [Graphics] Background of system.ini as 0x00RRGGBB: the default, with
    // one warning, when it is not a colour.
    static uint32_t configuredBackground();

    std::mutex mutex;
    HandleTable<DeviceContext> deviceContexts { 1 };
    HandleTable<PresentationSpace> presentationSpaces { 2 };
    HandleTable<Bitmap> bitmaps { 3 };

    // With the mutex held (which keeps the objects alive): the object
    // behind a handle, or null.
    DeviceContext* deviceContext(HDC hdc) const { return deviceContexts.get(hdc).get(); }
    PresentationSpace* space(HPS hps) const { return presentationSpaces.get(hps).get(); }
    Bitmap* bitmap(HBITMAP hbm) const { return bitmaps.get(hbm).get(); }

    // With the mutex held: the window's surface, made on first use and
    // resized to the window's present size.
    std::shared_ptr<Surface> windowSurface(HWND hwnd, int cx, int cy);
    // With the mutex held: the desktop's own surface (its background),
    // resized to the screen.
    std::shared_ptr<Surface> desktopSurface(int cx, int cy);
    // With the mutex held: surfaces of windows other than those named.
    std::vector<HWND> surfacesNotIn(std::vector<HWND> live) const;
    void dropSurface(HWND hwnd);

    uint32_t backgroundColour() const { return m_background; }
    static constexpr uint32_t kUnpaintedWindow = 0x00CCCCCC;

private:
    GraphicsState();

    std::map<HWND, std::shared_ptr<Surface>> m_windowSurfaces;
    std::shared_ptr<Surface> m_desktop;
    uint32_t m_background;
};

// With the mutex held: deselects the space's bitmap, dissolves its device
// context association and frees the handle.
void destroyPresentationSpace(GraphicsState& state, HPS hps, PresentationSpace& ps);

} // namespace hx::gfx
