// The host windows that stand for other clients' top-level windows: made,
// placed and stacked by the display side as the display reports them.
#include "WindowSystem.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/Trace.h>

#include <algorithm>

namespace hx {

using win::Window;
using win::WindowSystem;

HWND createForeignWindow(const std::string& className, PFNWP proc, const RECTL& place, bool visible)
{
    WindowSystem& ws = WindowSystem::instance();
    bool known;
    {
        // Scoped so that the tree lock is released before registerClass and create run.
        std::lock_guard<std::mutex> guard(ws.treeLock());
        auto cls = ws.findClassLocked(className);
        // An existing class is reused only if it has the same procedure; otherwise the name is
        // registered with proc.
        known = cls && cls->proc == proc;
    }
    if (!known && !ws.registerClass(className.c_str(), proc, 0, 0))
        return 0;
    // Edges become origin and size: left 10, bottom 20, right 110, top 70 gives a window at (10,
    // 20) of 100 by 50.
    return ws.create(HWND_DESKTOP, className.c_str(), nullptr, visible ? WS_VISIBLE : 0, place.xLeft, place.yBottom,
        place.xRight - place.xLeft, place.yTop - place.yBottom, 0, HWND_TOP, 0, nullptr, true);
}

bool updateForeignWindow(HWND hwnd, const RECTL& place, bool visible)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.isLocal(hwnd) ? ws.findLocked(hwnd) : nullptr;
    // Only windows marked foreign may be changed here; the host's own are refused.
    if (!w || !w->foreign)
        return false;
    // A rectangle with reversed edges gives size 0, not a negative one.
    LONG cx = std::max(place.xRight - place.xLeft, LONG(0));
    LONG cy = std::max(place.yTop - place.yBottom, LONG(0));
    bool moved = w->x != place.xLeft || w->y != place.yBottom || w->cx != cx || w->cy != cy;
    w->x = place.xLeft;
    w->y = place.yBottom;
    w->cx = cx;
    w->cy = cy;
    w->style = visible ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
    // Only a change of place or size is traced, not one of visibility alone.
    if (moved && traceEnabled())
        trace("winpos", "0x%08x %d %d %d %d", hwnd, w->x, w->y, w->cx, w->cy);
    return true;
}

void restackDesktop(const std::vector<HWND>& topFirst)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* desktop = ws.findLocked(HWND_DESKTOP);
    std::vector<HWND> order;
    // Windows not in topFirst keep their order and come first, followed by the listed ones.
    // Children A, B, C, D with topFirst D, B become A, C, D, B.
    order.reserve(desktop->children.size());
    for (HWND h : desktop->children)
        if (std::find(topFirst.begin(), topFirst.end(), h) == topFirst.end())
            order.push_back(h);
    // Handles that are not children of the desktop are skipped. topFirst must name a window only
    // once, since a repeat would be added twice.
    for (HWND h : topFirst)
        if (std::find(desktop->children.begin(), desktop->children.end(), h) != desktop->children.end())
            order.push_back(h);
    desktop->children = std::move(order);
}

bool isForeignWindow(HWND hwnd)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.isLocal(hwnd) ? ws.findLocked(hwnd) : nullptr;
    return w && w->foreign;
}

} // namespace hx
