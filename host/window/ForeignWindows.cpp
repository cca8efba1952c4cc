// The host windows that stand for other clients' top-level windows: made,
// placed and stacked by the display side as the display reports them, and
// answering the host's messages through the display's operations.
#include "ForeignWindows.h"

#include "WindowSystem.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/ForeignWindow.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/Trace.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace hx {

using win::ForeignPart;
using win::foreignPartOf;
using win::Window;
using win::WindowSystem;

bool ForeignWindowOps::movable(HWND) const
{
    return true;
}

namespace {

// A page is this many wheel clicks: three lines a click is common, so three
// clicks move about a third of a screenful, a page of an ordinary view.
constexpr long kDefaultClicksPerPage = 3;

int readClicksPerPage()
{
    const Prefix& prefix = Prefix::current();
    long n = prefix.settingInt("Display", "WheelClicksPerPage", kDefaultClicksPerPage);
    if (n >= 1 && n <= 100)
        return int(n);
    prefix.warnBadValue("Display", "WheelClicksPerPage", std::to_string(n), std::to_string(kDefaultClicksPerPage));
    return int(kDefaultClicksPerPage);
}

int wheelClicksPerPage()
{
    static const int clicks = readClicksPerPage();
    return clicks;
}

// Up and right are positive; 1 and 2 are lines, 3 and 4 pages, and the
// horizontal commands run left (1, 3) to right (2, 4).
int wheelClicks(bool vertical, USHORT command)
{
    int page = wheelClicksPerPage();
    switch (command) {
    case SB_LINEUP:
        return vertical ? 1 : -1;
    case SB_LINEDOWN:
        return vertical ? -1 : 1;
    case SB_PAGEUP:
        return vertical ? page : -page;
    case SB_PAGEDOWN:
        return vertical ? -page : page;
    default:
        return 0;
    }
}

// The user's own release comes first, so that the display's click is not
// taken for part of the user's; a bounded wait keeps a stuck button from
// holding the window's thread.
void waitForRealButtonUp(int button)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    ULONG bit = button == 1 ? 1u : 2u;
    while ((displaySide().pointerButtons() & bit) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A button message sent to the window (the magnifier passes clicks on so):
// a down and the up after it become one press and release at the point of
// the down; every other button message sends nothing, since the other
// client makes those itself from the display's click.
void passOn(HWND hwnd, ForeignPart& part, ULONG msg, MPARAM position)
{
    bool down = msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN;
    bool up = msg == WM_BUTTON1UP || msg == WM_BUTTON2UP;
    if (!down && !up)
        return;
    int button = msg == WM_BUTTON1DOWN || msg == WM_BUTTON1UP ? 1 : 2;
    ForeignPart::Held& held = part.held[button - 1];
    if (down) {
        POINTL at { SHORT1FROMMP(position), SHORT2FROMMP(position) };
        held.down = WinMapWindowPoints(hwnd, HWND_DESKTOP, &at, 1) != FALSE;
        held.at = at;
        return;
    }
    if (!held.down)
        return;
    held.down = false;
    waitForRealButtonUp(button);
    part.ops->click(hwnd, held.at, button);
}

MRESULT foreignWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_ptr<ForeignPart> part = foreignPartOf(hwnd);
    if (!part)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
        bool vertical = msg == WM_VSCROLL;
        if (int clicks = wheelClicks(vertical, SHORT2FROMMP(mp2)))
            part->ops->scroll(hwnd, vertical ? WheelAxis::Vertical : WheelAxis::Horizontal, clicks);
        return 0;
    }
    case WM_HITTEST:
        return part->ops->takesPointerAt(hwnd, POINTL { SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) }) ? HT_NORMAL
                                                                                                : HT_TRANSPARENT;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON1CLICK:
    case WM_BUTTON2CLICK:
    case WM_CHORD:
    case WM_SINGLESELECT:
    case WM_CONTEXTMENU:
    case WM_OPEN:
        passOn(hwnd, *part, msg, mp1);
        return TRUE;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

HWND createForeignWindow(
    const std::string& className, std::shared_ptr<ForeignWindowOps> ops, const RECTL& place, bool visible)
{
    if (!ops)
        return 0;
    WindowSystem& ws = WindowSystem::instance();
    bool known;
    {
        std::lock_guard<std::mutex> guard(ws.treeLock());
        auto cls = ws.findClassLocked(className);
        known = cls && cls->proc == foreignWindowProc;
    }
    if (!known && !ws.registerClass(className.c_str(), foreignWindowProc, 0, 0))
        return 0;
    auto part = std::make_shared<ForeignPart>();
    part->ops = std::move(ops);
    HWND hwnd
        = ws.create(HWND_DESKTOP, className.c_str(), nullptr, visible ? WS_VISIBLE : 0, place.xLeft, place.yBottom,
            place.xRight - place.xLeft, place.yTop - place.yBottom, 0, HWND_TOP, 0, nullptr, std::move(part));
    if (!hwnd)
        return 0;
    // The scrolling action finds these bars and posts its commands to
    // their owner, which turns them into wheel clicks.
    WinCreateWindow(
        hwnd, WC_SCROLLBAR, nullptr, SBS_VERT, 0, 0, 0, 0, hwnd, HWND_TOP, FID_VERTSCROLL, nullptr, nullptr);
    WinCreateWindow(
        hwnd, WC_SCROLLBAR, nullptr, SBS_HORZ, 0, 0, 0, 0, hwnd, HWND_TOP, FID_HORZSCROLL, nullptr, nullptr);
    return hwnd;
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
    return foreignPartOf(hwnd) != nullptr;
}

bool windowMovable(HWND hwnd)
{
    if (!WinIsWindow(0, hwnd))
        return false;
    std::shared_ptr<ForeignPart> part = foreignPartOf(hwnd);
    return !part || (displaySide().capabilities().movesWindows && part->ops->movable(hwnd));
}

namespace win {

std::shared_ptr<ForeignPart> foreignPartOf(HWND hwnd)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.isLocal(hwnd) ? ws.findLocked(hwnd) : nullptr;
    return w ? w->foreign : nullptr;
}

} // namespace win

} // namespace hx
