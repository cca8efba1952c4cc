/*
 * Gives frames and scroll bars their behaviour. A click on a bar becomes a scroll command for the
 * bar's owner, and a frame that receives one hands it to its client; the slider itself moves only
 * when an SBM_ message comes back and changeScrollBar applies it. Frame flags and slider state
 * live in the Window records under the tree lock. The functions here copy what they need, release
 * the lock and only then call window functions.
 */
#include "BuiltinClasses.h"

#include "BuiltinPaint.h"
#include "WindowSystem.h"

#include <halvix/window.h>

#include <algorithm>

namespace hx::win {

namespace {

// Frames with none of these show nothing of their own: object windows and
// frames whose procedure paints all of them.
constexpr ULONG DecoratingFlags
    = FCF_TITLEBAR | FCF_BORDER | FCF_DLGBORDER | FCF_SIZEBORDER | FCF_VERTSCROLL | FCF_HORZSCROLL;

// A window that is already gone gives 0, and frameProc then leaves its painting to the default
// procedure.
ULONG frameFlagsOf(HWND frame)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* f = ws.findLocked(frame);
    return f ? f->frameFlags : 0;
}

ScrollBarState scrollBarStateOf(HWND bar)
{
    WindowSystem& ws = WindowSystem::instance();
    std::lock_guard<std::mutex> guard(ws.treeLock());
    Window* b = ws.findLocked(bar);
    return b ? b->scrollBar : ScrollBarState {};
}

// Applies change to the bar's slider; repaints the bar when it moved.
template <typename F> MRESULT changeScrollBar(HWND bar, const F& change)
{
    bool changed;
    {
        WindowSystem& ws = WindowSystem::instance();
        std::lock_guard<std::mutex> guard(ws.treeLock());
        Window* b = ws.findLocked(bar);
        if (!b)
            return FALSE;
        ScrollBarState before = b->scrollBar;
        // Runs with the tree lock held, so change must touch nothing but the state: std::mutex is
        // not recursive and must not be taken again here.
        change(b->scrollBar);
        ScrollBarState& s = b->scrollBar;
        // std::clamp needs first <= last, so this comes before it. A range of 5 to 3 becomes 5 to
        // 5; a position of 250 in the range 0 to 188 becomes 188.
        if (s.last < s.first)
            s.last = s.first;
        s.position = std::clamp(s.position, s.first, s.last);
        changed = before.position != s.position || before.first != s.first || before.last != s.last
            || before.visible != s.visible || before.total != s.total;
    }
    // Repeating a setting that is already in force causes no repaint.
    if (changed)
        WinInvalidateRect(bar, nullptr, FALSE);
    return TRUE;
}

MRESULT clickScrollBar(HWND hwnd, MPARAM mp1)
{
    RECTL r;
    if (!WinQueryWindowRect(hwnd, &r))
        return 0;
    bool vertical = (WinQueryWindowULong(hwnd, QWL_STYLE) & SBS_VERT) != 0;
    LONG pos = vertical ? SHORT2FROMMP(mp1) : SHORT1FROMMP(mp1);
    LONG length = vertical ? r.yTop : r.xRight;
    // On a bar too short for two full arrows each takes half the length. Between the arrows the
    // middle of the bar decides, not the slider: at 60 of 100 a vertical bar pages up and a
    // horizontal one pages right.
    LONG arrow = std::min(ScrollBarSize, length / 2);
    USHORT cmd;
    // Coordinates grow upward: the top arrow of a vertical bar is line up,
    // its bottom arrow line down; a horizontal bar's left arrow is line left.
    if (vertical) {
        if (pos >= length - arrow)
            cmd = SB_LINEUP;
        else if (pos < arrow)
            cmd = SB_LINEDOWN;
        else
            cmd = pos >= length / 2 ? SB_PAGEUP : SB_PAGEDOWN;
    } else {
        if (pos < arrow)
            cmd = SB_LINELEFT;
        else if (pos >= length - arrow)
            cmd = SB_LINERIGHT;
        else
            cmd = pos < length / 2 ? SB_PAGELEFT : SB_PAGERIGHT;
    }
    // The command goes to the owner, which need not be the parent; without an owner the click has
    // no effect.
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    if (owner)
        WinSendMsg(owner, vertical ? WM_VSCROLL : WM_HSCROLL, id, MPFROM2SHORT(0, cmd));
    return 0;
}

} // namespace

// The first match wins: a frame with both FCF_BORDER and FCF_SIZEBORDER gets the thin border.
LONG frameBorder(ULONG flags)
{
    if (flags & FCF_BORDER)
        return ThinBorder;
    if (flags & FCF_DLGBORDER)
        return DialogBorder;
    if (flags & FCF_SIZEBORDER)
        return SizeBorder;
    return 0;
}

// Places the bars and the client from the frame's recorded size, with y counted from the bottom,
// so the title only shortens the inner height. If the border were 1, the title 20 and both bars
// 16, a 200 by 150 frame would have an inner area of 198 by 128 and a client of 182 by 112 at (1,
// 17).
void layoutFrame(HWND frame)
{
    ULONG flags;
    LONG cx, cy;
    {
        WindowSystem& ws = WindowSystem::instance();
        std::lock_guard<std::mutex> guard(ws.treeLock());
        Window* f = ws.findLocked(frame);
        if (!f)
            return;
        flags = f->frameFlags;
        cx = f->cx;
        cy = f->cy;
    }
    LONG b = frameBorder(flags);
    LONG title = (flags & FCF_TITLEBAR) ? TitleBarHeight : 0;
    LONG vbar = (flags & FCF_VERTSCROLL) ? ScrollBarSize : 0;
    LONG hbar = (flags & FCF_HORZSCROLL) ? ScrollBarSize : 0;
    // A frame smaller than its borders and title gets an inner size of 0, not a negative one.
    LONG innerCx = std::max(0, cx - 2 * b);
    LONG innerCy = std::max(0, cy - 2 * b - title);
    // The vertical bar runs down the right edge, the horizontal one along
    // the bottom; the client takes the rest.
    if (HWND v = WinWindowFromID(frame, FID_VERTSCROLL))
        WinSetWindowPos(v, 0, b + innerCx - vbar, b + hbar, vbar, std::max(0, innerCy - hbar), SWP_MOVE | SWP_SIZE);
    // It stops short of the vertical bar, so with both bars present the bottom right corner
    // belongs to neither.
    if (HWND h = WinWindowFromID(frame, FID_HORZSCROLL))
        WinSetWindowPos(h, 0, b, b, std::max(0, innerCx - vbar), hbar, SWP_MOVE | SWP_SIZE);
    if (HWND c = WinWindowFromID(frame, FID_CLIENT))
        WinSetWindowPos(
            c, 0, b + 0, b + hbar, std::max(0, innerCx - vbar), std::max(0, innerCy - hbar), SWP_MOVE | SWP_SIZE);
}

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        // A frame passes its bars' commands on to its client.
        if (HWND client = WinWindowFromID(hwnd, FID_CLIENT))
            return WinSendMsg(client, msg, mp1, mp2);
        return 0;
    case WM_PAINT: {
        ULONG flags = frameFlagsOf(hwnd);
        if (!(flags & DecoratingFlags))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        paintFrame(hwnd, flags);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_BUTTON1DOWN:
        return clickScrollBar(hwnd, mp1);
    case WM_PAINT:
        paintScrollBar(hwnd, (WinQueryWindowULong(hwnd, QWL_STYLE) & SBS_VERT) != 0, scrollBarStateOf(hwnd));
        return 0;
    // Position and range change in one step, so the position is clamped to the new range and not
    // to the old one.
    case SBM_SETSCROLLBAR:
        return changeScrollBar(hwnd, [&](ScrollBarState& s) {
            s.position = SHORT1FROMMP(mp1);
            s.first = SHORT1FROMMP(mp2);
            s.last = SHORT2FROMMP(mp2);
        });
    // The range stays as it was and limits the new position, so a wider range has to be set first.
    case SBM_SETPOS:
        return changeScrollBar(hwnd, [&](ScrollBarState& s) { s.position = SHORT1FROMMP(mp1); });
    case SBM_SETTHUMBSIZE:
        return changeScrollBar(hwnd, [&](ScrollBarState& s) {
            s.visible = USHORT1FROMMP(mp1);
            s.total = USHORT2FROMMP(mp1);
        });
    case SBM_QUERYPOS:
        return USHORT(scrollBarStateOf(hwnd).position);
    // The low half carries first and the high half last, the same packing that SBM_SETSCROLLBAR
    // takes in mp2.
    case SBM_QUERYRANGE: {
        ScrollBarState s = scrollBarStateOf(hwnd);
        return MPFROM2SHORT(USHORT(s.first), USHORT(s.last));
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace hx::win
