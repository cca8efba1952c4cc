// Classes, windows, their relations and their window words.
#include "BuiltinClasses.h"
#include "RemoteWindows.h"
#include "WindowSystem.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <algorithm>
#include <cstring>

using hx::win::fail;
using hx::win::Window;
using hx::win::WindowSystem;

BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG style, ULONG cbWindowData)
{
    return WindowSystem::instance().registerClass(className, proc, style, cbWindowData) ? TRUE : FALSE;
}

HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ title, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
    HWND insertBehind, ULONG id, PVOID ctlData, PVOID)
{
    return WindowSystem::instance().create(
        parent, className, title, style, x, y, cx, cy, owner, insertBehind, id, ctlData);
}

// Builds a frame with an optional client and scroll bars, then lays them out. A missing or empty
// client class is no error and gives a frame without a client; a client that cannot be created
// takes the frame down with it.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ clientClass, PCSZ title,
    ULONG clientStyle, ULONG, ULONG resourceId, HWND* phwndClient)
{
    WindowSystem& ws = WindowSystem::instance();
    ULONG flags = createFlags ? *createFlags : 0;
    // Cleared at once, so the caller sees no stale handle if a later step fails.
    if (phwndClient)
        *phwndClient = 0;
    HWND frame = ws.create(parent, WC_FRAME, title, frameStyle, 0, 0, 0, 0, 0, HWND_TOP, resourceId, nullptr);
    if (!frame)
        return 0;
    {
        // The flags are stored once the frame exists, as create takes no argument for them. The
        // frame is looked up by handle because the lock was not held since its creation, so it may
        // already be gone.
        std::lock_guard<std::mutex> guard(ws.treeLock());
        if (Window* w = ws.findLocked(frame))
            w->frameFlags = flags;
    }
    HWND client = 0;
    if (clientClass && *clientClass) {
        client = ws.create(
            frame, clientClass, nullptr, clientStyle | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM, FID_CLIENT, nullptr);
        if (!client) {
            // The reason is saved before the frame is destroyed, since that may set an error of
            // its own, and is then set again for the caller.
            ULONG error = WinGetLastError(0);
            ws.destroy(frame);
            return fail<HWND>(error, 0);
        }
    }
    // The bars talk to the client, which does the scrolling; a frame
    // without a client hears them itself.
    HWND barOwner = client ? client : frame;
    if (flags & FCF_VERTSCROLL)
        ws.create(frame, WC_SCROLLBAR, nullptr, SBS_VERT | WS_VISIBLE, 0, 0, 0, 0, barOwner, HWND_TOP, FID_VERTSCROLL,
            nullptr);
    if (flags & FCF_HORZSCROLL)
        ws.create(frame, WC_SCROLLBAR, nullptr, SBS_HORZ | WS_VISIBLE, 0, 0, 0, 0, barOwner, HWND_TOP, FID_HORZSCROLL,
            nullptr);
    // The frame and its parts were created with zero size, so the layout runs last, when they have
    // all been asked for.
    hx::win::layoutFrame(frame);
    if (phwndClient)
        *phwndClient = client;
    return frame;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    return WindowSystem::instance().destroy(hwnd) ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    WindowSystem& ws = WindowSystem::instance();
    if (hwnd == 0)
        return FALSE;
    // Handles that are not local are put to RemoteWindows before the tree lock is taken, so that
    // call does not hold up the local tree.
    if (!ws.isLocal(hwnd))
        return hx::win::RemoteWindows::instance().isWindow(hwnd);
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    // A window whose destruction has begun already counts as gone.
    return w && !w->destroying ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    if (!w)
        return fail<HWND>(PMERR_INVALID_HWND, 0);
    switch (cmd) {
    case QW_PARENT:
        return w->parent;
    case QW_OWNER:
        return w->owner;
    case QW_TOP:
        // The child list runs from topmost to bottom, so its front is the top window. An empty
        // list gives 0 without an error.
        return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM:
        return w->children.empty() ? 0 : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
        Window* p = ws.findLocked(w->parent);
        if (!p)
            return 0;
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        if (it == p->children.end())
            return 0;
        // For children A, B, C, the next after B is C and the previous is A; beyond either end the
        // result is 0. The ends are tested first because stepping past them is undefined.
        if (cmd == QW_NEXT)
            return it + 1 == p->children.end() ? 0 : *(it + 1);
        return it == p->children.begin() ? 0 : *(it - 1);
    }
    default:
        return fail<HWND>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
    }
}

BOOL WinSetParent(HWND hwnd, HWND newParent, BOOL)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    Window* p = ws.findLocked(newParent);
    if (!w || !p || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    // A window cannot become a child of itself or of its descendants.
    for (Window* a = p; a; a = ws.findLocked(a->parent))
        if (a->handle == hwnd)
            return fail<BOOL>(PMERR_PARAMETER_OUT_OF_RANGE, FALSE);
    // Taken out of the old list before it goes into the new one, so it is listed once even when
    // both parents are the same; in that case it just rises to the top.
    if (Window* old = ws.findLocked(w->parent))
        old->children.erase(std::remove(old->children.begin(), old->children.end(), hwnd), old->children.end());
    p->children.insert(p->children.begin(), hwnd);
    // x and y are not converted: they now count from the new parent's corner, so the window may
    // shift on the screen.
    w->parent = newParent;
    return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND newOwner)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    if (!w || w->handle == HWND_DESKTOP || w->handle == HWND_OBJECT)
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    // An owner of 0 removes the present one; any other must be a window known here.
    if (newOwner != 0 && !ws.findLocked(newOwner))
        return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
    w->owner = newOwner;
    return TRUE;
}

HWND WinQueryDesktopWindow(HAB, HDC)
{
    return HWND_DESKTOP;
}

HWND WinWindowFromID(HWND parent, ULONG id)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* p = ws.findLocked(parent);
    if (!p)
        return fail<HWND>(PMERR_INVALID_HWND, 0);
    // Looks at direct children only, from the top down, so among several with the same id the
    // topmost wins. Finding none returns 0 without an error.
    for (HWND child : p->children) {
        Window* c = ws.findLocked(child);
        if (c && c->id == id)
            return child;
    }
    return 0;
}

namespace {

// Copies at most cchMax - 1 bytes and a NUL; the bytes copied.
LONG copyOut(const std::string& text, LONG cchMax, PSZ buf)
{
    // cchMax must be at least 1, which the callers check: 0 would turn into a huge count here.
    // "Hello" with cchMax 4 is stored as "Hel" and 3 is returned.
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(cchMax - 1));
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return LONG(n);
}

} // namespace

LONG WinQueryClassName(HWND hwnd, LONG cchMax, PSZ buf)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = ws.findLocked(hwnd);
    if (!w || !buf || cchMax <= 0)
        return fail<LONG>(PMERR_INVALID_HWND, 0);
    // A window without a class gets a fixed name, one for the desktop and another for the rest.
    return copyOut(w->windowClass ? w->windowClass->name : (hwnd == HWND_DESKTOP ? "#32766" : "#32767"), cchMax, buf);
}

namespace {

// The slot of a window word: each 4-byte word of the window data is one
// slot wide enough for an address. Null for a bad index.
std::uintptr_t* wordSlot(Window* w, LONG index)
{
    // A null window is let through to here, so callers need no check of their own; slotError later
    // tells a bad window from a bad index.
    if (!w)
        return nullptr;
    if (index == QWL_USER)
        return &w->userWord;
    // The sign is tested before the cast to an unsigned type. With two words, the indexes 0 to 7
    // lead to slots 0 and 1, and 8 is refused.
    if (index < 0 || std::size_t(index / 4) >= w->words.size())
        return nullptr;
    return &w->words[std::size_t(index / 4)];
}

// 32-bit and pointer-sized words sit at multiples of 4, 16-bit ones at
// multiples of 2.
std::uintptr_t* longSlot(Window* w, LONG index)
{
    // QWL_USER is exempt from the alignment rule because it names a field of its own, not an
    // offset into the window data.
    return index % 4 == 0 || index == QWL_USER ? wordSlot(w, index) : nullptr;
}

std::uintptr_t* shortSlot(Window* w, LONG index)
{
    return index >= 0 && index % 2 == 0 ? wordSlot(w, index) : nullptr;
}

// Picks the error after a null slot: without a window the handle was bad, otherwise the index was.
ULONG slotError(const Window* w)
{
    return w ? PMERR_PARAMETER_OUT_OF_RANGE : PMERR_INVALID_HWND;
}

// Runs f on the window with the tree lock held, so f must not call anything that takes that lock,
// nor keep the pointer after it returns. The two root windows are passed as null, like unknown
// handles, so their text and words cannot be reached this way.
template <typename F> auto withWindow(HWND hwnd, F&& f)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* w = hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT ? nullptr : ws.findLocked(hwnd);
    return f(w);
}

} // namespace

BOOL WinSetWindowText(HWND hwnd, PCSZ text)
{
    // The text changes under the tree lock, but the repaint is asked for after withWindow has
    // returned, since WinInvalidateRect takes the same lock.
    BOOL ok = withWindow(hwnd, [&](Window* w) -> BOOL {
        if (!w)
            return fail<BOOL>(PMERR_INVALID_HWND, FALSE);
        w->title = text ? text : "";
        return TRUE;
    });
    // A frame shows its text in its title bar.
    if (ok)
        WinInvalidateRect(hwnd, nullptr, FALSE);
    return ok;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchMax, PSZ buf)
{
    return withWindow(hwnd, [&](Window* w) -> LONG {
        if (!w)
            return fail<LONG>(PMERR_INVALID_HWND, 0);
        if (!buf || cchMax <= 0)
            return fail<LONG>(PMERR_PARAMETER_OUT_OF_RANGE, 0);
        return copyOut(w->title, cchMax, buf);
    });
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    return withWindow(hwnd, [&](Window* w) -> LONG {
        if (!w)
            return fail<LONG>(PMERR_INVALID_HWND, 0);
        // Capped at the largest LONG so that a longer text cannot give a negative length.
        return LONG(std::min<std::size_t>(w->title.size(), 0x7FFFFFFF));
    });
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    return withWindow(hwnd, [&](Window* w) -> ULONG {
        if (w && index == QWL_STYLE)
            return w->style;
        std::uintptr_t* slot = longSlot(w, index);
        if (!slot)
            return fail<ULONG>(slotError(w), 0);
        // Only the low 32 bits come back; an address stored in the slot is cut if it is wider.
        return ULONG(*slot & 0xFFFFFFFFu);
    });
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value)
{
    return withWindow(hwnd, [&](Window* w) -> BOOL {
        if (w && index == QWL_STYLE) {
            // A bare write of the style: changing WS_VISIBLE or WS_DISABLED this way sends no
            // message and causes no repaint, unlike WinShowWindow and WinEnableWindow.
            w->style = value;
            return TRUE;
        }
        // The value replaces the whole slot, so where addresses are 64 bits wide the upper half of
        // one stored there becomes zero.
        std::uintptr_t* slot = longSlot(w, index);
        if (!slot)
            return fail<BOOL>(slotError(w), FALSE);
        *slot = value;
        return TRUE;
    });
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index)
{
    return withWindow(hwnd, [&](Window* w) -> USHORT {
        if (w && index == QWS_ID)
            return w->id;
        std::uintptr_t* slot = shortSlot(w, index);
        if (!slot)
            return fail<USHORT>(slotError(w), 0);
        // An index that leaves 2 when divided by 4 means the upper half of the word. If slot 1
        // holds 0x12345678, index 4 gives 0x5678 and index 6 gives 0x1234.
        return USHORT((*slot >> (index % 4 == 2 ? 16 : 0)) & 0xFFFF);
    });
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT value)
{
    return withWindow(hwnd, [&](Window* w) -> BOOL {
        if (w && index == QWS_ID) {
            w->id = value;
            return TRUE;
        }
        std::uintptr_t* slot = shortSlot(w, index);
        if (!slot)
            return fail<BOOL>(slotError(w), FALSE);
        ULONG word = ULONG(*slot & 0xFFFFFFFFu);
        int shift = index % 4 == 2 ? 16 : 0;
        // Clears one half and fills it, keeping the other: 0x12345678 with 0xABCD written at index
        // 2 becomes 0xABCD5678. Bits above the low 32 do not survive the write.
        word = (word & ~(0xFFFFu << shift)) | (ULONG(value) << shift);
        *slot = word;
        return TRUE;
    });
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index)
{
    return withWindow(hwnd, [&](Window* w) -> PVOID {
        std::uintptr_t* slot = longSlot(w, index);
        if (!slot)
            return fail<PVOID>(slotError(w), nullptr);
        // The slot is returned at full width, so an address stored by WinSetWindowPtr comes back
        // whole.
        return reinterpret_cast<PVOID>(*slot);
    });
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID value)
{
    return withWindow(hwnd, [&](Window* w) -> BOOL {
        std::uintptr_t* slot = longSlot(w, index);
        if (!slot)
            return fail<BOOL>(slotError(w), FALSE);
        *slot = reinterpret_cast<std::uintptr_t>(value);
        return TRUE;
    });
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc)
{
    return withWindow(hwnd, [&](Window* w) -> PFNWP {
        if (!w || !proc)
            return fail<PFNWP>(PMERR_INVALID_HWND, nullptr);
        // Only this window's procedure is replaced; its class keeps the original. The old one is
        // returned so that the new procedure can pass on messages it does not handle.
        PFNWP old = w->proc;
        w->proc = proc;
        return old;
    });
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM)
{
    switch (msg) {
    case WM_PAINT:
        // A window that does not paint is taken as painted.
        WinValidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_HITTEST:
        return HT_NORMAL;
    case WM_CLOSE:
        // Closing by default ends the message loop of the window's thread rather than destroying
        // the window. A window without a queue has no loop to end, so nothing is posted.
        if (auto q = WindowSystem::instance().queueOf(hwnd)) {
            QMSG quit;
            quit.msg = WM_QUIT;
            WindowSystem::instance().postToQueue(q, quit, false);
        }
        return 0;
    default:
        return 0;
    }
}
