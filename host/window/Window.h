// A window and a window class of the host.
#pragma once

#include "MessageQueue.h"

#include <halvix/host/ForeignWindow.h>
#include <halvix/window.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx::win {

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG cbWindowData = 0;
};

// The slider of a scroll bar ("#8"): its position in the range first..last,
// and the visible part of the whole that sets the slider's length (total 0:
// none given).
struct ScrollBarState {
    SHORT position = 0;
    SHORT first = 0;
    SHORT last = 0;
    USHORT visible = 0;
    USHORT total = 0;
};

// What the core keeps of another client's window: the display's operations
// for it, and a button the magnifier passed on whose up has not come yet
// (touched on the window's own thread only).
struct ForeignPart {
    std::shared_ptr<ForeignWindowOps> ops;
    struct Held {
        bool down = false;
        POINTL at {};
    };
    Held held[2];
};

// Guarded by the window system's lock, except the procedure call itself.
struct Window {
    HWND handle = 0;
    std::shared_ptr<const WindowClass> windowClass;
    PFNWP proc = nullptr;
    HWND parent = 0;
    HWND owner = 0;
    // Direct children, topmost first.
    std::vector<HWND> children;
    USHORT id = 0;
    ULONG style = 0;
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    // One slot per 32-bit window word, each wide enough for an address.
    std::vector<std::uintptr_t> words;
    std::uintptr_t userWord = 0;
    ULONG frameFlags = 0;
    std::string title;
    ScrollBarState scrollBar;
    bool destroying = false;
    // A window of another client of the display, made by the display side;
    // its place is the display's to change.
    std::shared_ptr<ForeignPart> foreign;
    // The queue of the thread that made the window; null for the desktop
    // and object roots.
    std::shared_ptr<MessageQueue> queue;
};

} // namespace hx::win
