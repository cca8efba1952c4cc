// WinGetPS, WinReleasePS, WinBeginPaint, WinEndPaint: presentation spaces
// on a window's own surface or on the desktop.
#include "DesktopComposer.h"
#include "GraphicsState.h"
#include "ScreenService.h"

#include <halvix/errors.h>
#include <halvix/graphics.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/LastError.h>
#include <halvix/window.h>

using hx::setLastError;
using hx::gfx::GraphicsState;
using hx::gfx::PresentationSpace;

namespace {

// Made without the mutex: the window's size comes from the window system.
HPS windowSpace(HWND hwnd, bool fromBeginPaint, SWP& swp)
{
    hx::gfx::ScreenService::ensureStarted();
    auto ps = std::make_shared<PresentationSpace>();
    ps->hwnd = hwnd;
    ps->fromBeginPaint = fromBeginPaint;
    if (hwnd == HWND_DESKTOP) {
        // The desktop's space reads the screen: a display that gives no
        // pixels refuses it rather than showing a picture of nothing.
        if (!hx::displaySide().capabilities().readsScreen) {
            setLastError(PMERR_ACCESS_DENIED);
            return 0;
        }
        hx::gfx::PixelRect screen = hx::gfx::DesktopComposer::screenRect();
        swp.cx = screen.width();
        swp.cy = screen.height();
        ps->kind = PresentationSpace::Kind::Desktop;
    } else {
        if (!WinIsWindow(0, hwnd) || !WinQueryWindowPos(hwnd, &swp)) {
            setLastError(PMERR_INVALID_HWND);
            return 0;
        }
        ps->kind = PresentationSpace::Kind::Window;
    }
    auto& state = GraphicsState::instance();
    std::lock_guard lock(state.mutex);
    ps->target
        = hwnd == HWND_DESKTOP ? state.desktopSurface(swp.cx, swp.cy) : state.windowSurface(hwnd, swp.cx, swp.cy);
    HPS hps = state.presentationSpaces.add(std::move(ps));
    if (hps == 0)
        setLastError(PMERR_INSUFFICIENT_MEMORY);
    return hps;
}

// The top-level window a window belongs to; 0 for the roots and for
// windows under the object root.
HWND topLevelOf(HWND hwnd)
{
    // Climbs parent by parent: for a button in a dialog whose parent is the desktop, the second
    // step returns the dialog. A parent of 0 ends the loop, as for a window destroyed in the
    // meantime.
    for (HWND h = hwnd; h != 0 && h != HWND_DESKTOP && h != HWND_OBJECT;) {
        HWND parent = WinQueryWindow(h, QW_PARENT);
        if (parent == HWND_DESKTOP)
            return h;
        h = parent;
    }
    return 0;
}

// Frees a window or desktop space, but only through the call that matches its origin: WinReleasePS
// refuses a space made by WinBeginPaint.
BOOL releaseSpace(HPS hps, bool fromBeginPaint)
{
    HWND painted = 0;
    {
        auto& state = GraphicsState::instance();
        std::lock_guard lock(state.mutex);
        PresentationSpace* ps = state.space(hps);
        if (!ps || ps->kind == PresentationSpace::Kind::Memory || ps->fromBeginPaint != fromBeginPaint) {
            setLastError(PMERR_INVALID_HPS);
            return FALSE;
        }
        // The window is noted now because the space is gone after the next step. A desktop space
        // leaves it 0, so no window is reported as painted.
        if (ps->kind == PresentationSpace::Kind::Window)
            painted = ps->hwnd;
        hx::gfx::destroyPresentationSpace(state, hps, *ps);
    }
    // A real display shows the host's windows from their surfaces.
    if (HWND top = painted ? topLevelOf(painted) : 0)
        hx::displaySide().ownWindowPainted(top);
    return TRUE;
}

} // namespace

HPS WinGetPS(HWND hwnd)
{
    SWP swp;
    // The size is needed only inside windowSpace; here it is discarded.
    return windowSpace(hwnd, false, swp);
}

BOOL WinReleasePS(HPS hps)
{
    return releaseSpace(hps, false);
}

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect)
{
    SWP swp;
    if (hps != 0) {
        {
            auto& state = GraphicsState::instance();
            std::lock_guard lock(state.mutex);
            if (!state.space(hps)) {
                setLastError(PMERR_INVALID_HPS);
                return 0;
            }
        }
        if (hwnd != HWND_DESKTOP && !WinQueryWindowPos(hwnd, &swp)) {
            setLastError(PMERR_INVALID_HWND);
            return 0;
        }
    } else {
        // The space is marked as made here, which is how WinEndPaint knows that it has to free it.
        hps = windowSpace(hwnd, true, swp);
        if (hps == 0)
            return 0;
    }
    // Validating at the start rather than in WinEndPaint means that an invalidation arriving
    // during the painting is not wiped out at its end.
    if (hwnd != HWND_DESKTOP)
        WinValidateRect(hwnd, nullptr, FALSE);
    // The whole window is reported, not just the damaged part: a 200 by 100 window gives { 0, 0,
    // 200, 100 }.
    if (updateRect)
        *updateRect = { 0, 0, swp.cx, swp.cy };
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    {
        auto& state = GraphicsState::instance();
        std::lock_guard lock(state.mutex);
        PresentationSpace* ps = state.space(hps);
        if (!ps) {
            setLastError(PMERR_INVALID_HPS);
            return FALSE;
        }
        // A space the caller brought to WinBeginPaint stays the caller's.
        if (!ps->fromBeginPaint)
            return TRUE;
    }
    // The lock had to end with the block above, because releaseSpace takes the same mutex and
    // looks the handle up again.
    return releaseSpace(hps, true);
}
