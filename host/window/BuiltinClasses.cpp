#include "BuiltinClasses.h"

#include "WindowSystem.h"

#include <halvix/window.h>

#include <algorithm>

namespace hx::win {

namespace {

LONG borderFor(ULONG flags)
{
    if (flags & FCF_BORDER)
        return ThinBorder;
    if (flags & FCF_DLGBORDER)
        return DialogBorder;
    if (flags & FCF_SIZEBORDER)
        return SizeBorder;
    return 0;
}

} // namespace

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
    LONG b = borderFor(flags);
    LONG title = (flags & FCF_TITLEBAR) ? TitleBarHeight : 0;
    LONG vbar = (flags & FCF_VERTSCROLL) ? ScrollBarSize : 0;
    LONG hbar = (flags & FCF_HORZSCROLL) ? ScrollBarSize : 0;
    LONG innerCx = std::max(0, cx - 2 * b);
    LONG innerCy = std::max(0, cy - 2 * b - title);
    // The vertical bar runs down the right edge, the horizontal one along
    // the bottom; the client takes the rest.
    if (HWND v = WinWindowFromID(frame, FID_VERTSCROLL))
        WinSetWindowPos(v, 0, b + innerCx - vbar, b + hbar, vbar, std::max(0, innerCy - hbar), SWP_MOVE | SWP_SIZE);
    if (HWND h = WinWindowFromID(frame, FID_HORZSCROLL))
        WinSetWindowPos(h, 0, b, b, std::max(0, innerCx - vbar), hbar, SWP_MOVE | SWP_SIZE);
    if (HWND c = WinWindowFromID(frame, FID_CLIENT))
        WinSetWindowPos(c, 0, b + 0, b + hbar, std::max(0, innerCx - vbar), std::max(0, innerCy - hbar),
            SWP_MOVE | SWP_SIZE);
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
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_BUTTON1DOWN)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    RECTL r;
    if (!WinQueryWindowRect(hwnd, &r))
        return 0;
    bool vertical = (WinQueryWindowULong(hwnd, QWL_STYLE) & SBS_VERT) != 0;
    LONG pos = vertical ? SHORT2FROMMP(mp1) : SHORT1FROMMP(mp1);
    LONG length = vertical ? r.yTop : r.xRight;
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
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    if (owner)
        WinSendMsg(owner, vertical ? WM_VSCROLL : WM_HSCROLL, id, MPFROM2SHORT(0, cmd));
    return 0;
}

} // namespace hx::win
