/*
 * Ties a C++ object to a window and routes the window's messages to the object's virtual wndProc.
 * windowInit creates the frame, then posts LWM_ATTACH with the object's address; classProc stores
 * that address in the window word and finds the object there for later messages. Parent and owner
 * set beforehand are used at creation. hwnd is the client window when there is one, else the
 * frame, while positioning always works on the frame. When the frame or client is destroyed,
 * classProc clears the handles, so the object can be initialized again.
 */
#include "lite/LiteWindow.h"

#include "lite/ErrorReport.h"
#include "lite/LiteWindowResources.h"

#include <algorithm>

LiteWindow::LiteWindow() = default;

LiteWindow::~LiteWindow()
{
    // The window word is cleared first, so messages sent during the destruction go to
    // WinDefWindowProc and not to a wndProc whose derived object is already gone.
    if (hwnd)
        WinSetWindowPtr(hwnd, 0, nullptr);
    if (hwndFrame)
        WinDestroyWindow(hwndFrame);
}

void LiteWindow::destroyWindow()
{
    // For a bound window this call re-enters classProc with WM_DESTROY, which already resets the
    // fields; doing it again below is harmless and covers a window that was not yet bound.
    if (hwndFrame && !WinDestroyWindow(hwndFrame))
        reportWinError(true, "WinDestroyWindow", "LiteWindow::destroyWindow", 0);
    defaultProc = WinDefWindowProc;
    hwnd = 0;
    hwndClient = 0;
    hwndFrame = 0;
    borderCy = 0;
    borderCx = 0;
}

bool LiteWindow::registerClass(PCSZ className, ULONG classStyle)
{
    if (!WinRegisterClass(LiteWindowResources::anchorBlock(), className, classProc, classStyle, 4)) {
        reportWinError(true, "WinRegisterClass", "LiteWindow::registerClass", 0);
        return false;
    }
    return true;
}

void LiteWindow::windowInit(PCSZ title, ULONG frameFlags, ULONG frameStyle, PCSZ clientClass, ULONG classStyle)
{
    // Creating a window needs this thread's anchor block and message queue, so the thread's record
    // is made here if there is none.
    LiteWindowResources::threadInit(false);
    if (hwnd)
        reportAppError(true, "Attempt to ReInit Window", 0, "LiteWindow::windowInit");
    if (clientClass)
        registerClass(clientClass, classStyle);
    hwndFrame = WinCreateStdWindow(hwndParent, frameStyle, &frameFlags, clientClass, title, 0, 0, 0, &hwndClient);
    if (!hwndFrame)
        reportWinError(true, "WinCreateStdWindow", "LiteWindow::windowInit", 0);
    hwnd = hwndClient ? hwndClient : hwndFrame;
    if (hwndOwner)
        WinSetOwner(hwndFrame, hwndOwner);
    if (!clientClass) {
        // Without a client class no registered procedure leads to classProc, so the frame itself
        // is subclassed. Its former procedure is kept in defaultProc.
        PFNWP frameProc = WinSubclassWindow(hwndFrame, classProc);
        if (!frameProc)
            reportWinError(true, "WinSubclassWindow", "LiteWindow::windowInit", 0);
        defaultProc = frameProc;
    }
    // Posted to hwnd, which must therefore be set by now. Messages that arrive before it, such as
    // those sent during creation, do not reach wndProc.
    postMsg(LWM_ATTACH, reinterpret_cast<MPARAM>(this), 0);
    if (hwndClient)
        takeBorders(frameFlags);
}

void LiteWindow::takeBorders(ULONG frameFlags)
{
    LONG first, second;
    if (frameFlags & FCF_BORDER) {
        first = SV_CXBORDER;
        second = SV_CYBORDER;
    } else if (frameFlags & FCF_DLGBORDER) {
        first = SV_CXDLGFRAME;
        second = SV_CYDLGFRAME;
    } else if (frameFlags & FCF_SIZEBORDER) {
        first = SV_CXSIZEBORDER;
        second = SV_CYSIZEBORDER;
    } else {
        return;
    }
    borderCx = WinQuerySysValue(HWND_DESKTOP, first);
    borderCy = WinQuerySysValue(HWND_DESKTOP, second);
}

void LiteWindow::objectWindowInit()
{
    if (hwnd)
        reportAppError(true, "Attempt to ReInit Window", 0, "LiteWindow::objectWindowInit");
    // Set before windowInit, which creates the frame under hwndParent. The check above comes first
    // because setParent would move an existing frame.
    setParent(HWND_OBJECT);
    windowInit("", 0, 0, nullptr, 0);
}

BOOL LiteWindow::setWindowPos(ULONG flags, LONG x, LONG y, LONG cx, LONG cy, HWND insertBehind)
{
    LONG screenCx, screenCy;
    queryScreenSize(screenCx, screenCy);
    if (keepOnScreen) {
        // A negative coordinate asks for the far edge: without a client, x -1 on a 1024 wide
        // screen becomes 1024, and the limit below brings a 200 wide window to 824.
        if (x < 0)
            x = screenCx;
        if (y < 0)
            y = screenCy;
    }
    // For a move without a size the caller's cx and cy mean nothing, so the frame's own size is
    // used for the limits below.
    if ((flags & SWP_MOVE) && !(flags & SWP_SIZE)) {
        RECTL rect;
        if (!WinQueryWindowRect(hwndFrame, &rect))
            reportWinError(true, "WinQueryWindowRect", "LiteWindow::setWindowPos", 0);
        cx = rect.xRight - rect.xLeft;
        cy = rect.yTop - rect.yBottom;
    }
    if (hwndClient) {
        x -= borderCx;
        y -= borderCy;
        cx += borderCx;
        cy += borderCy;
    }
    if (keepOnScreen) {
        // The upper limit is applied last and wins: a 1200 wide window on a 1024 wide screen gets
        // x -176, with its right edge on the screen's edge.
        x = std::min(std::max(x, LONG(0)), screenCx - cx);
        y = std::min(std::max(y, LONG(0)), screenCy - cy);
    }
    BOOL ok = WinSetWindowPos(hwndFrame, insertBehind, x, y, cx, cy, flags);
    if (!ok)
        reportWinError(true, "WinSetWindowPos", "LiteWindow::setWindowPos", 0);
    return ok;
}

// Before the window exists this only records the parent for windowInit.
void LiteWindow::setParent(HWND parent)
{
    if (hwndFrame && !WinSetParent(hwndFrame, parent, TRUE))
        reportWinError(true, "WinSetParent", "LiteWindow::setParent", 0);
    hwndParent = parent;
}

BOOL LiteWindow::postMsg(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    BOOL ok = WinPostMsg(hwnd, msg, mp1, mp2);
    if (!ok)
        reportWinError(true, "WinPostMsg", "LiteWindow::postMsg", static_cast<LONG>(msg));
    return ok;
}

// Measures hwnd, so with a client window the frame around it is not included.
void LiteWindow::queryWindowSize(LONG& width, LONG& height)
{
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp))
        reportWinError(true, "WinQueryWindowPos", "LiteWindow::queryWindowSize", 0);
    width = swp.cx;
    height = swp.cy;
}

void LiteWindow::showWindow(bool visible)
{
    WinShowWindow(hwndFrame, visible ? TRUE : FALSE);
}

// An unknown id is fatal, so this cannot be used to test whether a child exists.
HWND LiteWindow::windowFromID(ULONG id)
{
    HWND found = WinWindowFromID(hwnd, id);
    if (!found)
        reportWinError(true, "WinWindowFromID", "LiteWindow::windowFromID", static_cast<LONG>(id));
    return found;
}

void LiteWindow::setOwner(HWND owner)
{
    if (hwndFrame && !WinSetOwner(hwndFrame, owner))
        reportWinError(true, "WinSetOwner", "LiteWindow::setOwner", 0);
    hwndOwner = owner;
}

MRESULT LiteWindow::sendMsg(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(hwnd, msg, mp1, mp2);
}

void LiteWindow::setRelativeWindowPos(LONG xPercent, LONG yPercent)
{
    RECTL rect;
    if (!WinQueryWindowRect(hwndFrame, &rect))
        reportWinError(true, "WinQueryWindowRect", "LiteWindow::setRelativeWindowPos", 0);
    LONG w = rect.xRight - rect.xLeft;
    LONG h = rect.yTop - rect.yBottom;
    LONG screenCx, screenCy;
    queryScreenSize(screenCx, screenCy);
    LONG p = std::clamp(xPercent, LONG(0), LONG(100));
    LONG q = std::clamp(yPercent, LONG(0), LONG(100));
    // The percentages place the window's centre: 50 on a 1024 wide screen puts a 200 wide window
    // at 512 - 100 = 412, while 100 gives 924 and is pulled back to 824.
    LONG x = p * screenCx / 100 - w / 2;
    LONG y = q * screenCy / 100 - h / 2;
    x = std::max(x, LONG(0));
    y = std::max(y, LONG(0));
    if (x >= screenCx - w)
        x = screenCx - w;
    if (y >= screenCy - h)
        y = screenCy - h;
    // Only SWP_MOVE is set, so the zero size and HWND_TOP have no effect.
    if (!WinSetWindowPos(hwndFrame, HWND_TOP, x, y, 0, 0, SWP_MOVE))
        reportWinError(true, "WinSetWindowPos", "LiteWindow::setRelativeWindowPos", 0);
}

MRESULT LiteWindow::classProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* obj = static_cast<LiteWindow*>(WinQueryWindowPtr(hwnd, 0));
    if (!obj) {
        if (msg != LWM_ATTACH || mp1 == 0)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        // After binding, LWM_ATTACH itself goes on to wndProc, as the first message the object
        // sees.
        WinSetWindowPtr(hwnd, 0, reinterpret_cast<PVOID>(mp1));
        obj = reinterpret_cast<LiteWindow*>(mp1);
    }
    // A message sent from within wndProc to the same object overwrites these four fields, so they
    // are to be read before sending.
    obj->curHwnd = hwnd;
    obj->curMsg = msg;
    obj->curMp1 = mp1;
    obj->curMp2 = mp2;
    // The object is used again after this call, so wndProc must not delete it.
    MRESULT result = obj->wndProc(hwnd, msg, mp1, mp2);
    if (msg == WM_DESTROY && hwnd != 0 && (hwnd == obj->hwndFrame || hwnd == obj->hwndClient)) {
        // Once the frame or the bound client goes, the object keeps no
        // handle of the pair; destroying the rest of a frame already on its
        // way out does nothing.
        HWND frame = obj->hwndFrame;
        // Cleared first, so that destroyWindow only resets the fields and does not destroy the
        // frame a second time.
        obj->hwndFrame = 0;
        obj->destroyWindow();
        if (frame != hwnd && frame != 0)
            WinDestroyWindow(frame);
    }
    return result;
}

void queryScreenSize(LONG& width, LONG& height)
{
    width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
}
