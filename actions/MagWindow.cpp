/*
 * Draws a magnified picture of part of the screen and keeps it current as timer, device and click
 * messages reach wndProc. In below mode refresh and moveTo keep a copy of the covered screen in
 * background, with lastX and lastY telling where it was taken, and paint enlarges the middle of
 * that copy. In above mode paint reads the desktop itself. mapPoint repeats the arithmetic of
 * paint in the other direction, so a change to one needs the same change in the other.
 */
#include "actions/MagWindow.h"

#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/ErrorReport.h"
#include "lite/LiteWindowResources.h"
#include "settings/Settings.h"

#include <halvix/graphics.h>
#include <halvix/kernel.h>
#include <halvix/window.h>

#include <cstdio>

namespace {

constexpr PCSZ kProcedure = "MagWindow::wndProc";
constexpr ULONG kRefreshTimer = 1;
constexpr ULONG kRefreshInterval = 10000;
constexpr ULONG kAfterClickTimer = 2;
constexpr ULONG kAfterClickDelay = 600;
constexpr std::int32_t kBaseSize = 100;

// Messages listed here must carry the pointer position in mp1, because wndProc forwards them with
// positionInMp2 false; WM_OPEN is therefore handled apart.
bool isPassedOnClick(ULONG msg)
{
    switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_CHORD:
    case WM_BUTTON1CLICK:
    case WM_BUTTON2CLICK:
    case WM_SINGLESELECT:
    case WM_CONTEXTMENU:
        return true;
    default:
        return false;
    }
}

} // namespace

MagWindow::MagWindow()
{
    setDeviceBounds();
    windowInit("", 0, 0, nullptr, 0);
    WinEnableWindow(hwnd, FALSE);
    // Starts out of sight at the -1000, -1000 that lastX and lastY also begin with, and at the 100
    // by 100 size of both bitmaps, so the first moveTo computes its offset from the true old
    // place.
    setWindowPos(SWP_SIZE | SWP_MOVE | SWP_SHOW, -1000, -1000, kBaseSize, kBaseSize, 0);
    queryWindowSize(width, height);
}

MagWindow::~MagWindow() = default;

bool MagWindow::aboveMode()
{
    return g_settings.magAbove != 0;
}

// The window may be pushed off the left and bottom edges until one column
// or row stays visible.
void MagWindow::setDeviceBounds()
{
    if (!secondMouse)
        return;
    // At sizeFactor 2 the window is 200 wide: a corner at 1 - 200 = -199 puts its last column,
    // 199, at screen x 0.
    secondMouse->minX = 1 - kBaseSize * sizeFactor;
    secondMouse->minY = 1 - kBaseSize * sizeFactor;
}

// The caller must give the result back with WinReleasePS once it has copied.
HPS MagWindow::desktopSpace()
{
    HPS hps = WinGetPS(HWND_DESKTOP);
    if (hps == 0)
        reportWinError(true, "WinGetPS Desktop", kProcedure, 0);
    return hps;
}

RECTL MagWindow::screenRect(HWND queried, HWND mappedFrom)
{
    RECTL r;
    WinQueryWindowRect(queried, &r);
    POINTL corners[2] = { { r.xLeft, r.yBottom }, { r.xRight, r.yTop } };
    WinMapWindowPoints(mappedFrom, HWND_DESKTOP, corners, 2);
    return { corners[0].x, corners[0].y, corners[1].x, corners[1].y };
}

MRESULT MagWindow::wndProc(HWND hwnd_, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case LWM_ATTACH:
        if (WinStartTimer(LiteWindowResources::anchorBlock(), hwnd_, kRefreshTimer, kRefreshInterval) == 0)
            reportWinError(true, "WinStartTimer", kProcedure, 0);
        refresh();
        return 0;
    case WM_TIMER:
        return onTimer(hwnd_, mp1, mp2);
    case WM_SIZE:
        queryWindowSize(width, height);
        refresh();
        return 0;
    case WM_HITTEST:
        return hitTransparent ? HT_TRANSPARENT : HT_NORMAL;
    case WM_PAINT:
        paint();
        return 0;
    case WM_CHAR:
        return onChar(mp1, mp2);
    case WM_OPEN:
        return passClick(msg, mp1, mp2, true);
    case UM_DEVICE_BUTTON:
        return onDeviceButton(mp1);
    case UM_DEVICE_MOTION:
        return onDeviceMotion(mp2);
    default:
        if (isPassedOnClick(msg))
            return passClick(msg, mp1, mp2, false);
        return WinDefWindowProc(hwnd_, msg, mp1, mp2);
    }
}

MRESULT MagWindow::onTimer(HWND hwnd_, MPARAM mp1, MPARAM mp2)
{
    switch (static_cast<ULONG>(mp1)) {
    case kRefreshTimer:
        refresh();
        return 0;
    case kAfterClickTimer:
        // The timer would keep firing; stopping it at the first tick leaves a single late refresh
        // after the click.
        WinStopTimer(LiteWindowResources::anchorBlock(), hwnd_, kAfterClickTimer);
        refresh();
        return 0;
    default:
        return WinDefWindowProc(hwnd_, WM_TIMER, mp1, mp2);
    }
}

MRESULT MagWindow::onChar(MPARAM mp1, MPARAM mp2)
{
    USHORT flags = USHORT1FROMMP(mp1);
    if ((flags & KC_KEYUP) || !(flags & KC_VIRTUALKEY))
        return 0;
    USHORT vk = USHORT2FROMMP(mp2);
    if (vk == VK_ESC || vk == VK_END)
        postMsg(WM_QUIT, 0, 0);
    return 0;
}

MRESULT MagWindow::passClick(ULONG msg, MPARAM mp1, MPARAM mp2, bool positionInMp2)
{
    MPARAM position = positionInMp2 ? mp2 : mp1;
    HWND target = hwnd;
    mapPoint(position, target);
    // Sent rather than posted, so the target's answer can be returned and the timer below starts
    // after the target has handled the click.
    MRESULT result = positionInMp2 ? WinSendMsg(target, msg, mp1, position) : WinSendMsg(target, msg, position, mp2);
    WinStartTimer(LiteWindowResources::anchorBlock(), hwnd, kAfterClickTimer, kAfterClickDelay);
    return result;
}

MRESULT MagWindow::onDeviceButton(MPARAM mp1)
{
    switch (static_cast<ULONG>(mp1)) {
    case WM_BUTTON1CLICK:
        // paint and mapPoint divide by zoom + 1, so 1 means twofold and 2 threefold enlargement.
        zoom = zoom == 1 ? 2 : 1;
        refresh();
        return 0;
    case WM_BUTTON2CLICK:
        resize();
        return 0;
    default:
        return 0;
    }
}

// Only the newest of a burst of motion messages moves the window.
MRESULT MagWindow::onDeviceMotion(MPARAM mp2)
{
    MPARAM newest = mp2;
    QMSG queued;
    while (WinPeekMsg(LiteWindowResources::anchorBlock(), &queued, hwnd, UM_DEVICE_MOTION, UM_DEVICE_MOTION, PM_REMOVE))
        newest = queued.mp2;
    moveTo(SHORT1FROMMP(newest), SHORT2FROMMP(newest));
    return 0;
}

void MagWindow::resize()
{
    sizeFactor = sizeFactor == 1 ? 2 : 1;
    std::int32_t s = kBaseSize * sizeFactor;
    if (!aboveMode()) {
        // Done before the window changes size, since WM_SIZE already calls refresh, which copies
        // into background.
        background.create(s, s, 0);
        scratch.create(s, s, 0);
    }
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, s, s, SWP_SIZE | SWP_ZORDER);
    setDeviceBounds();
    refresh();
}

void MagWindow::paint()
{
    // Kept in a local so that taking and releasing the desktop space follow the same answer even
    // if the setting changes meanwhile.
    const bool above = aboveMode();
    HPS hpsDesk = above ? desktopSpace() : 0;
    HPS hps = WinBeginPaint(hwnd, 0, nullptr);
    if (hps == 0)
        reportWinError(true, "WinBeginPaint", kProcedure, 0);
    RECTL r = screenRect(hwndFrame, hwnd);
    // The source area is the window's size divided by m. With width 100 and zoom 1, m is 2 and
    // below mode reads columns 25 to 75 of background, stretched over 0 to 100; above mode centres
    // x in the same way but starts at the window's top edge in y.
    const std::int32_t m = zoom + 1;
    std::int32_t x0 = 0, y0 = 0;
    if (above) {
        x0 = width / 2 + r.xLeft - width / (2 * m);
        y0 = r.yTop;
    } else {
        x0 = width / 2 - width / (2 * m);
        y0 = height / 2 - height / (2 * m);
    }
    const POINTL points[4] = { { 0, 0 }, { width, height }, { x0, y0 }, { x0 + width / m, y0 + height / m } };
    if (GpiBitBlt(hps, above ? hpsDesk : background.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE) == GPI_ERROR)
        reportWinError(true, "GpiBitBlt", kProcedure, 0);
    if (above)
        WinReleasePS(hpsDesk);
    // A one-pixel raised edge: dark bottom and right, pale top and left.
    RECTL q;
    WinQueryWindowRect(hwndFrame, &q);
    const POINTL corners[5] = { { q.xLeft, q.yBottom }, { q.xRight - 1, q.yBottom }, { q.xRight - 1, q.yTop - 1 },
        { q.xLeft, q.yTop - 1 }, { q.xLeft, q.yBottom } };
    GpiSetColor(hps, CLR_DARKGRAY);
    GpiMove(hps, &corners[0]);
    GpiLine(hps, &corners[1]);
    GpiLine(hps, &corners[2]);
    // GpiLine continues from the previous end point, so the path goes on from the upper right
    // corner in the second colour.
    GpiSetColor(hps, CLR_PALEGRAY);
    GpiLine(hps, &corners[3]);
    GpiLine(hps, &corners[4]);
    WinEndPaint(hps);
}

void MagWindow::refresh()
{
    if (aboveMode()) {
        WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW);
        WinInvalidateRect(hwndFrame, nullptr, TRUE);
        return;
    }
    // Below mode: the background is retaken while the window is hidden.
    showWindow(false);
    // Windows uncovered by hiding need time to repaint, or the copy could still show the
    // magnifier.
    DosSleep(100);
    HPS hpsDesk = desktopSpace();
    POINTL p { 0, 0 };
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    background.BitBltGet(hpsDesk, p, ROP_SRCCOPY);
    lastX = p.x;
    lastY = p.y;
    WinReleasePS(hpsDesk);
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW);
}

void MagWindow::moveTo(std::int32_t x, std::int32_t y)
{
    if (aboveMode()) {
        WinSetWindowPos(hwndFrame, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_ZORDER);
        WinInvalidateRect(hwndFrame, nullptr, TRUE);
        return;
    }
    // Below mode: the background is repaired without hiding the window. The
    // screen at the new place shows the magnifier itself where the places
    // overlap; the old background laid over it at the old place restores
    // the real screen there.
    HPS hpsDesk = desktopSpace();
    // Read before the window moves; afterwards the magnifier would cover the whole area being
    // copied.
    scratch.BitBltGet(hpsDesk, { x, y }, ROP_SRCCOPY);
    // Offsets are relative to the new corner: moving from x 10 to 15 puts the old copy at -5,
    // which covers the overlap and leaves the 5 new columns at the right as read from the screen.
    background.BitBltPut(scratch.hps, { lastX - x, lastY - y }, ROP_SRCCOPY);
    background.BitBltGet(scratch.hps, { 0, 0 }, ROP_SRCCOPY);
    lastX = x;
    lastY = y;
    WinReleasePS(hpsDesk);
    WinSetWindowPos(hwndFrame, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_ZORDER);
    WinInvalidateRect(hwndFrame, nullptr, TRUE);
    DosSleep(5);
}

// window comes in as the magnifier and leaves as the window found, with position converted to that
// window's coordinates. In below mode with width 100, zoom 1 and the left edge at 300, ox is 50 +
// 300 - 25 = 325, and a click at px 50 gives 325 + 25 = 350, the magnifier's own centre.
void MagWindow::mapPoint(MPARAM& position, HWND& window)
{
    RECTL r = screenRect(window, window);
    const std::int32_t m = zoom + 1;
    const std::int32_t ox = width / 2 + r.xLeft - width / (2 * m);
    const std::int32_t oy = aboveMode() ? r.yTop : height / 2 + r.yBottom - height / (2 * m);
    const std::int32_t px = SHORT1FROMMP(position);
    const std::int32_t py = SHORT2FROMMP(position);
    POINTL t { ox + px / m, oy + py / m };
    std::printf("map1: old=%d,%d  new=%d,%d\n", px, py, t.x, t.y);
    POINTL onDesktop { px, py };
    WinMapWindowPoints(window, HWND_DESKTOP, &onDesktop, 1);
    // The magnifier answers the hit test as transparent meanwhile, so the
    // window found is the one beneath it.
    hitTransparent = true;
    window = WinWindowFromPoint(HWND_DESKTOP, &t, TRUE);
    // Cleared at once, since while it is true ordinary clicks on the magnifier fall through to the
    // window beneath.
    hitTransparent = false;
    WinMapWindowPoints(HWND_DESKTOP, window, &t, 1);
    std::printf("map2: old=%d,%d  new=%d,%d\n", onDesktop.x, onDesktop.y, t.x, t.y);
    position = MPFROM2SHORT(static_cast<USHORT>(t.x), static_cast<USHORT>(t.y));
    std::printf("hwnd=%08x pos=%d,%d\n", window, SHORT1FROMMP(position), SHORT2FROMMP(position));
    std::fflush(stdout);
}
