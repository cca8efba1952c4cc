// Position, size, z-order, visibility and hit testing of windows.
#include "BuiltinClasses.h"
#include "ForeignWindows.h"
#include "WindowSystem.h"

#include <halvix/errors.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/Trace.h>
#include <halvix/window.h>

#include <algorithm>

using hx::win::fail;
using hx::win::Window;
using hx::win::WindowSystem;

BOOL WinQueryWindowPos(HWND hwnd, SWP* swp)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    // A null swp is reported with the same error as an unknown window.
    if (!w || !swp)
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    *swp = SWP {};
    swp->x = w->x;
    swp->y = w->y;
    swp->cx = w->cx;
    swp->cy = w->cy;
    swp->hwnd = hwnd;
    // This is the window's own style bit; a window inside a hidden parent still reports SWP_SHOW.
    // WinIsWindowVisible takes the ancestors into account.
    swp->fl = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    if (!w || !rect)
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    *rect = RECTL { 0, 0, w->cx, w->cy };
    return TRUE;
}

namespace {

// What applyPos found and changed, copied out so that WinSetWindowPos can act on it after the tree
// lock is released, without touching the Window again.
struct PosChange {
    LONG oldCx, oldCy, cx, cy;
    bool moved = false;
    bool sized = false;
    bool shown = false;
    bool visible = false;
    bool frame = false;
    bool topLevel = false;
};

// Moves w within its parent's child list, which runs from topmost to bottom. With children A, B,
// C, putting C behind A first leaves A, B and then gives A, C, B. The caller holds the tree lock.
void reorderLocked(WindowSystem& ws, Window& w, HWND insertBehind)
{
    Window* p = ws.findLocked(w.parent);
    // A window placed behind itself stays where it is. Without this test it would be erased first,
    // not be found afterwards, and so jump to the top.
    if (!p || insertBehind == w.handle)
        return;
    auto& list = p->children;
    list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
    if (insertBehind == HWND_BOTTOM) {
        list.push_back(w.handle);
        return;
    }
    // The search comes after the erase, which invalidates iterators into the list. A handle that
    // is not a sibling falls back to the top.
    auto it = std::find(list.begin(), list.end(), insertBehind);
    if (insertBehind == HWND_TOP || it == list.end())
        list.insert(list.begin(), w.handle);
    else
        list.insert(it + 1, w.handle);
}

// Does all the state changes of WinSetWindowPos under one hold of the tree lock and sends nothing.
// It returns false, with nothing changed, for an unknown window, for one being destroyed and for
// the two root windows.
bool applyPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl, PosChange* c)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT ? nullptr : ws.findLocked(hwnd);
    if (!w || w->destroying)
        return false;
    c->oldCx = w->cx;
    c->oldCy = w->cy;
    // Moving to the present position does not count as a move, so no WM_MOVE follows.
    if ((fl & SWP_MOVE) && (x != w->x || y != w->y)) {
        w->x = x;
        w->y = y;
        c->moved = true;
    }
    // Negative sizes are taken as 0 before the comparison, so asking for a width of -5 on a window
    // already 0 wide changes nothing.
    if ((fl & SWP_SIZE) && (std::max(cx, 0) != w->cx || std::max(cy, 0) != w->cy)) {
        w->cx = std::max(cx, 0);
        w->cy = std::max(cy, 0);
        c->sized = true;
    }
    if (fl & SWP_ZORDER)
        reorderLocked(ws, *w, behind);
    // Records only the step from hidden to visible; showing a visible window again causes neither
    // a message nor a repaint.
    if ((fl & SWP_SHOW) && !(w->style & WS_VISIBLE)) {
        w->style |= WS_VISIBLE;
        c->shown = true;
    }
    if (fl & SWP_HIDE)
        w->style &= ~WS_VISIBLE;
    c->cx = w->cx;
    c->cy = w->cy;
    c->visible = (w->style & WS_VISIBLE) != 0;
    // This looks at the class's procedure, not the window's own, so a frame that has been
    // subclassed is still laid out as a frame.
    c->frame = w->windowClass && w->windowClass->proc == hx::win::frameProc;
    c->topLevel = w->parent == HWND_DESKTOP;
    if (hx::traceEnabled() && (c->moved || c->sized))
        hx::trace("winpos", "0x%08x %d %d %d %d", hwnd, w->x, w->y, w->cx, w->cy);
    return true;
}

} // namespace

namespace {

// Another client's window moves and rises when its display lets it.
BOOL placeForeign(hx::win::ForeignPart& part, HWND hwnd, HWND insertBehind, LONG x, LONG y, ULONG fl)
{
    ULONG asked = (fl & SWP_MOVE) | (insertBehind == HWND_TOP ? (fl & SWP_ZORDER) : 0);
    if (!part.ops->place(hwnd, x, y, asked))
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    return TRUE;
}

} // namespace

BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    if (std::shared_ptr<hx::win::ForeignPart> part = hx::win::foreignPartOf(hwnd))
        return placeForeign(*part, hwnd, insertBehind, x, y, fl);
    PosChange c {};
    if (!applyPos(hwnd, insertBehind, x, y, cx, cy, fl, &c))
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    WindowSystem& ws = WindowSystem::instance();
    if (c.sized) {
        if (c.frame)
            hx::win::layoutFrame(hwnd);
        ws.send(
            hwnd, WM_SIZE, MPFROM2SHORT(USHORT(c.oldCx), USHORT(c.oldCy)), MPFROM2SHORT(USHORT(c.cx), USHORT(c.cy)));
    }
    if (c.moved)
        ws.send(hwnd, WM_MOVE, 0, 0);
    if (c.shown)
        ws.send(hwnd, WM_SHOW, TRUE, 0);
    if (c.visible && (c.sized || c.shown))
        WinInvalidateRect(hwnd, nullptr, TRUE);
    if (c.topLevel)
        hx::displaySide().ownWindowChanged(hwnd);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL show)
{
    // The zeros for place and size have no effect, because neither SWP_MOVE, SWP_SIZE nor
    // SWP_ZORDER is set.
    return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    // Visible: the window and every ancestor up to the desktop carry
    // WS_VISIBLE. Windows under the object root are never visible.
    for (Window* w = ws.findLocked(hwnd); w; w = ws.findLocked(w->parent)) {
        if (w->handle == HWND_DESKTOP)
            return TRUE;
        if (w->handle == HWND_OBJECT || !(w->style & WS_VISIBLE))
            return FALSE;
    }
    // Reached when hwnd is unknown or the chain of parents breaks off before a root; no error is
    // set.
    return FALSE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL enable)
{
    WindowSystem& ws = WindowSystem::instance();
    bool changed;
    {
        std::lock_guard<std::mutex> guard(ws.treeLock());
        Window* w = hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT ? nullptr : ws.findLocked(hwnd);
        if (!w)
            return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
        // The new style is worked out first and compared with the old one, so WM_ENABLE is sent
        // only on a real change, and only after the tree lock is released.
        ULONG style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
        changed = style != w->style;
        w->style = style;
    }
    if (changed)
        ws.send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return TRUE;
}

namespace {

// The window's lower-left corner in desktop coordinates.
bool originLocked(WindowSystem& ws, HWND hwnd, POINTL* origin)
{
    *origin = POINTL {};
    Window* w = ws.findLocked(hwnd);
    if (!w)
        return false;
    // Adds up the positions, each relative to its parent, until a root is reached. A window at
    // (10, 20) in a parent at (100, 50) gets the origin (110, 70); a root gets (0, 0).
    for (; w && w->handle != HWND_DESKTOP && w->handle != HWND_OBJECT; w = ws.findLocked(w->parent)) {
        origin->x += w->x;
        origin->y += w->y;
    }
    return true;
}

} // namespace

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    POINTL a, b;
    // Both origins are found before the first point is touched, so a failing call leaves the
    // points as they were.
    if (!points || count < 0 || !originLocked(ws, from, &a) || !originLocked(ws, to, &b))
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    for (LONG i = 0; i < count; ++i) {
        // With origins (110, 70) for from and (100, 50) for to, the point (5, 5) becomes (15, 25).
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
    return TRUE;
}

namespace {

// A copy of what hitIn needs from a child, so that it can ask the window without holding the tree
// lock.
struct Candidate {
    HWND hwnd;
    POINTL local;
    PFNWP proc;
};

// Windows with one of these procedures count as hit without being asked, which saves a send that
// may cross threads. The test uses the window's current procedure, so a subclassed window is
// asked.
bool answersHitTestItself(PFNWP proc)
{
    return proc == WinDefWindowProc || proc == hx::win::frameProc || proc == hx::win::scrollBarProc;
}

// The visible children of parent under the point (parent coordinates),
// topmost first.
std::vector<Candidate> candidatesAt(HWND parent, POINTL p)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    std::vector<Candidate> out;
    Window* w = ws.findLocked(parent);
    if (!w || parent == HWND_OBJECT)
        return out;
    for (HWND h : w->children) {
        Window* c = ws.findLocked(h);
        if (!c || !(c->style & WS_VISIBLE) || c->destroying)
            continue;
        // The left and lower edges belong to the window, the right and upper ones do not: at x 10
        // with width 100 it covers 10 to 109. The point is then made relative to the child for the
        // next level down.
        if (p.x >= c->x && p.x < c->x + c->cx && p.y >= c->y && p.y < c->y + c->cy)
            out.push_back(Candidate { h, POINTL { p.x - c->x, p.y - c->y }, c->proc });
    }
    return out;
}

// Finds the topmost child under p, or with deep the innermost descendant. No tree lock is held
// across the sends; candidatesAt takes it anew for each level and gives it back before returning.
HWND hitIn(HWND parent, POINTL p, bool deep)
{
    for (const Candidate& c : candidatesAt(parent, p)) {
        // The hit test runs on the window's own thread.
        if (!answersHitTestItself(c.proc)) {
            MRESULT ht = WindowSystem::instance().send(
                c.hwnd, WM_HITTEST, MPFROM2SHORT(USHORT(c.local.x), USHORT(c.local.y)), 0);
            // A transparent window is passed over together with its children, and the next window
            // below it is tried.
            if (ht == HT_TRANSPARENT)
                continue;
        }
        if (!deep)
            return c.hwnd;
        // Once a window accepts the point, its siblings below are out of the running: if none of
        // its own children is hit, the window itself is the answer.
        HWND inner = hitIn(c.hwnd, c.local, true);
        return inner ? inner : c.hwnd;
    }
    return 0;
}

} // namespace

HWND WinWindowFromPoint(HWND parent, const POINTL* point, BOOL children)
{
    if (!point)
        return fail<HWND>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
    HWND hit = hitIn(parent, *point, children != FALSE);
    if (hit)
        return hit;
    // Nothing above it at the point: the parent itself, when the point lies
    // inside it (the desktop for any point on the screen).
    WindowSystem& ws = WindowSystem::instance();
    // The parent is looked up only now, since the hit tests above ran without the lock and it may
    // have been destroyed meanwhile. In that case the answer is 0, with no error set.
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* p = ws.findLocked(parent);
    if (!p || parent == HWND_OBJECT)
        return 0;
    bool inside = point->x >= 0 && point->x < p->cx && point->y >= 0 && point->y < p->cy;
    return inside ? parent : 0;
}

BOOL WinQueryPointerPos(HWND desktop, POINTL* point)
{
    if (!point || (desktop != HWND_DESKTOP && desktop != 0))
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    *point = hx::displaySide().pointerPosition();
    return TRUE;
}

BOOL WinSetPointerPos(HWND desktop, LONG x, LONG y)
{
    if (desktop != HWND_DESKTOP && desktop != 0)
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    hx::DesktopInput::instance().movePointer(x, y);
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG index)
{
    switch (index) {
    case SV_CXSCREEN:
        return hx::displaySide().screenSize().cx;
    case SV_CYSCREEN:
        return hx::displaySide().screenSize().cy;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
        return hx::win::SizeBorder;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return hx::win::ThinBorder;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME:
        return hx::win::DialogBorder;
    case SV_DBLCLKTIME:
        return 500;
    default:
        // The 0 returned here looks like a value; only the last error shows that the index was
        // unknown.
        return fail<LONG>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
    }
}
