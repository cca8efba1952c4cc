/*
 * Turns a scroll command from the device into line messages posted to the owner of a scroll bar.
 * The window procedure finds the window under the pointer, refreshes the remembered bars if that
 * window changed, then posts the steps; messages also go on to the default procedure.
 */
#include "actions/ScrollCmdWindow.h"

#include "input/DeviceMessages.h"

namespace {

constexpr int kStepsPerCommand = 5;

// Separate from the scrolling action's: the two classes look up the window
// under the pointer on their own.
PointerCache& pointerCache()
{
    static PointerCache cache;
    return cache;
}

} // namespace

ScrollCmdWindow::ScrollCmdWindow()
{
    objectWindowInit();
    m_bars = ScrollBarSearch(); // no bars yet; the desktop read once the window exists
}

ScrollCmdWindow::~ScrollCmdWindow() = default;

void ScrollCmdWindow::resetProcessState()
{
    // Bars already remembered by an existing object are not cleared.
    pointerCache() = PointerCache {};
}

MRESULT ScrollCmdWindow::wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != UM_DEVICE_BUTTON || mp1 < SCROLLCMD_LEFT || mp1 > SCROLLCMD_DOWN)
        return WinDefWindowProc(window, msg, mp1, mp2);
    if (HWND w = ScrollBarSearch::windowUnderPointer(pointerCache())) {
        // A window without bars becomes the target too, so repeated commands over it do not search
        // or beep again.
        if (w != m_bars.target)
            m_bars.lookUpBars(w);
        for (int i = 0; i < kStepsPerCommand; ++i)
            post(static_cast<ULONG>(mp1));
    }
    return WinDefWindowProc(window, msg, mp1, mp2);
}

void ScrollCmdWindow::post(ULONG command)
{
    switch (command) {
    case SCROLLCMD_LEFT:
    case SCROLLCMD_RIGHT:
        // The bar handle must be tested, not the owner: a failed lookup leaves the previous
        // window's owner and id in place.
        if (m_bars.hScrollBar)
            WinPostMsg(m_bars.hScrollOwner, WM_HSCROLL, m_bars.hScrollId,
                MPFROM2SHORT(0, command == SCROLLCMD_LEFT ? SB_LINELEFT : SB_LINERIGHT));
        break;
    case SCROLLCMD_UP:
    case SCROLLCMD_DOWN:
        if (m_bars.vScrollBar)
            WinPostMsg(m_bars.vScrollOwner, WM_VSCROLL, m_bars.vScrollId,
                MPFROM2SHORT(0, command == SCROLLCMD_UP ? SB_LINEUP : SB_LINEDOWN));
        break;
    default:
        break;
    }
}
