#include "actions/ScrollBarSearch.h"

#include <halvix/kernel.h>

#include <cstring>

ScrollBarSearch::ScrollBarSearch()
    : desktop(WinQueryDesktopWindow(0, 0))
{
}

bool ScrollBarSearch::isScrollBar(HWND window, bool vertical)
{
    // A 4-byte buffer: longer class names are cut to three characters and
    // so never read as "#8".
    char name[4] = {};
    if (WinQueryClassName(window, sizeof name, name) <= 0)
        return false;
    name[sizeof name - 1] = '\0';
    if (std::strcmp(name, WC_SCROLLBAR) != 0)
        return false;
    bool isVertical = (WinQueryWindowULong(window, QWL_STYLE) & SBS_VERT) != 0;
    return isVertical == vertical;
}

// A direct child of the window wins; then, only at the top of the search
// (the anchor is the window itself), the deeper result of the last child
// that yields one; else the search goes on one level up, up to the desktop.
HWND ScrollBarSearch::findScrollBar(HWND window, bool vertical, HWND anchor) const
{
    // HWND_DESKTOP too: it names the desktop whatever handle the desktop
    // window itself has.
    if (window == 0 || window == desktop || window == HWND_DESKTOP)
        return 0;
    bool descend = anchor == window;
    HWND direct = 0;
    HWND deeper = 0;
    HENUM henum = WinBeginEnumWindows(window);
    while (HWND child = WinGetNextWindow(henum)) {
        if (isScrollBar(child, vertical)) {
            direct = child;
            break;
        }
        if (descend) {
            if (HWND found = findScrollBar(child, vertical, 0))
                deeper = found;
        }
    }
    WinEndEnumWindows(henum);
    if (direct)
        return direct;
    if (deeper)
        return deeper;
    return findScrollBar(WinQueryWindow(window, QW_PARENT), vertical, anchor);
}

void ScrollBarSearch::lookUpBars(HWND window)
{
    target = window;
    HWND parent = WinQueryWindow(window, QW_PARENT);
    vScrollBar = findScrollBar(window, true, parent);
    if (vScrollBar) {
        vScrollOwner = WinQueryWindow(vScrollBar, QW_OWNER);
        vScrollId = WinQueryWindowUShort(vScrollBar, QWS_ID);
    }
    hScrollBar = findScrollBar(window, false, parent);
    if (hScrollBar) {
        hScrollOwner = WinQueryWindow(hScrollBar, QW_OWNER);
        hScrollId = WinQueryWindowUShort(hScrollBar, QWS_ID);
    }
    if (!vScrollBar && !hScrollBar)
        DosBeep(500, 50);
}

HWND ScrollBarSearch::windowUnderPointer(PointerCache& cache)
{
    POINTL position;
    WinQueryPointerPos(HWND_DESKTOP, &position);
    // A window closed under a resting pointer leaves a handle that names
    // nothing: whatever took its place is looked up, or nothing would ever
    // scroll there until the pointer moved.
    bool gone = cache.lastPointerWindow != 0 && !WinIsWindow(0, cache.lastPointerWindow);
    if (!cache.lookedUp || gone || position.x != cache.lastPointer.x || position.y != cache.lastPointer.y) {
        cache.lastPointerWindow = WinWindowFromPoint(HWND_DESKTOP, &position, TRUE);
        cache.lastPointer = position;
        cache.lookedUp = true;
    }
    return cache.lastPointerWindow;
}
