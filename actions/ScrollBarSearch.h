// Finding the scroll bars of the window under the ordinary pointer, shared
// by the scrolling action and the driver's scroll commands. Each class keeps
// its own bars (per object) and its own pointer cache (per process).
#pragma once

#include <halvix/window.h>

// Where the pointer was at the last lookup and the window found there.
struct PointerCache {
    POINTL lastPointer {};
    HWND lastPointerWindow = 0;
    // Until the first lookup the cache holds nothing: a pointer that starts
    // at (0, 0) must not be taken for one already looked up there.
    bool lookedUp = false;
};

class ScrollBarSearch {
public:
    // Reads the desktop window; the search for scroll bars stops there.
    ScrollBarSearch();

    // The first scroll bar of the wanted direction near `window` (see the
    // .cpp for the order); anchor is the parent of the window under the
    // pointer at the top of the search, 0 below it.
    HWND findScrollBar(HWND window, bool vertical, HWND anchor) const;
    // Looks up both bars of `window` and makes it the target; one beep when
    // it has neither. Bars not found keep their old owner and id.
    void lookUpBars(HWND window);
    // The deepest window under the ordinary pointer, looked up again only
    // when the pointer has moved since the cache's last lookup, or when the
    // window found then is no longer a window.
    static HWND windowUnderPointer(PointerCache& cache);

    HWND target = 0;
    HWND desktop = 0;
    HWND hScrollBar = 0;
    HWND vScrollBar = 0;
    HWND hScrollOwner = 0;
    HWND vScrollOwner = 0;
    ULONG hScrollId = 0;
    ULONG vScrollId = 0;

private:
    static bool isScrollBar(HWND window, bool vertical);
};
