#include "actions/ScrollWindow.h"

#include "input/DeviceMessages.h"
#include "lite/LiteWindowResources.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Only the server thread scrolls, so the process-wide state needs no lock.
struct ScrollState {
    std::int32_t accumX = 0;
    std::int32_t accumY = 0;
    PointerCache pointer;
    std::int32_t lineUnit = 0; // 0 until the first scroll of the process
    std::int32_t pageUnit = 0;
};

ScrollState& state()
{
    static ScrollState s;
    return s;
}

constexpr double kMotionScale = 0.5;
constexpr std::int32_t kMaxSteps = 10;
constexpr std::int32_t kPageMotion = 10;

// Motion keeps adding up while no window is under the pointer; held within
// bounds far beyond any step count, so that it can never overflow.
constexpr std::int64_t kAccumLimit = 1 << 30;

void addMotion(std::int32_t& accum, std::int32_t motion)
{
    accum = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t { accum } + motion, -kAccumLimit, kAccumLimit));
}

// The one-direction rule: a part at least three times the other clears it.
void keepOneDirection(std::int32_t& x, std::int32_t& y)
{
    if (x != 0 && std::abs(y / x) >= 3)
        x = 0;
    if (y != 0 && std::abs(x / y) >= 3)
        y = 0;
}

} // namespace

ScrollWindow::ScrollWindow()
{
    objectWindowInit();
    m_bars = ScrollBarSearch(); // no bars yet; the desktop read once the window exists
}

ScrollWindow::~ScrollWindow() = default;

std::int32_t ScrollWindow::accumulatedX()
{
    return state().accumX;
}
std::int32_t ScrollWindow::accumulatedY()
{
    return state().accumY;
}

void ScrollWindow::resetProcessState()
{
    state() = ScrollState {};
}

MRESULT ScrollWindow::wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != UM_DEVICE_MOTION || mp1 == 0)
        return WinDefWindowProc(window, msg, mp1, mp2);
    ScrollState& s = state();
    auto sx = static_cast<std::int32_t>(SHORT1FROMMP(mp1) * kMotionScale);
    auto sy = static_cast<std::int32_t>(SHORT2FROMMP(mp1) * kMotionScale);
    if (g_settings.scrollInv != 0) {
        addMotion(s.accumX, -sx);
        addMotion(s.accumY, -sy);
    } else {
        addMotion(s.accumX, sx);
        addMotion(s.accumY, sy);
    }
    QMSG queued;
    if (WinPeekMsg(
            LiteWindowResources::anchorBlock(), &queued, window, UM_DEVICE_MOTION, UM_DEVICE_MOTION, PM_NOREMOVE))
        return 0;
    keepOneDirection(s.accumX, s.accumY);
    if (HWND w = ScrollBarSearch::windowUnderPointer(s.pointer))
        scroll(w, sx, sy);
    return WinDefWindowProc(window, msg, mp1, mp2);
}

ScrollWindow::Steps ScrollWindow::takeSteps(std::int32_t& accum, std::int32_t newest, USHORT towardPositive,
    USHORT towardPositivePage, USHORT towardNegative, USHORT towardNegativePage) const
{
    const ScrollState& s = state();
    bool page = std::abs(newest) >= kPageMotion;
    std::int32_t threshold = page ? pageThreshold : lineThreshold;
    std::int32_t unit = page ? s.pageUnit : s.lineUnit;
    // In 64 bits: a long run of queued motion may add up beyond what its
    // square fits in 32 (the accumulation itself stays within 32 bits).
    std::int64_t squared = static_cast<std::int64_t>(accum) * accum;
    auto count = static_cast<std::int32_t>(std::min<std::int64_t>(squared / std::max(threshold, 1), kMaxSteps));
    std::int64_t taken = static_cast<std::int64_t>(count) * unit;
    if (accum > 0) {
        accum = static_cast<std::int32_t>(std::max<std::int64_t>(accum - taken, 0));
        return { count, page ? towardPositivePage : towardPositive };
    }
    accum = static_cast<std::int32_t>(std::min<std::int64_t>(accum + taken, 0));
    return { count, page ? towardNegativePage : towardNegative };
}

void ScrollWindow::scroll(HWND w, std::int32_t sx, std::int32_t sy)
{
    ScrollState& s = state();
    if (s.lineUnit == 0) {
        s.pageUnit = static_cast<std::int32_t>(std::sqrt(static_cast<double>(pageThreshold)));
        s.lineUnit = static_cast<std::int32_t>(std::sqrt(static_cast<double>(lineThreshold)));
    }
    if (w != m_bars.target)
        m_bars.lookUpBars(w);

    Steps vertical = takeSteps(s.accumY, sy, SB_LINEUP, SB_PAGEUP, SB_LINEDOWN, SB_PAGEDOWN);
    if (m_bars.vScrollBar) {
        for (std::int32_t i = 0; i < vertical.count; ++i)
            WinPostMsg(m_bars.vScrollOwner, WM_VSCROLL, m_bars.vScrollId, MPFROM2SHORT(0, vertical.command));
    }
    Steps horizontal = takeSteps(s.accumX, sx, SB_LINERIGHT, SB_PAGERIGHT, SB_LINELEFT, SB_PAGELEFT);
    if (m_bars.hScrollBar) {
        for (std::int32_t i = 0; i < horizontal.count; ++i)
            WinPostMsg(m_bars.hScrollOwner, WM_HSCROLL, m_bars.hScrollId, MPFROM2SHORT(0, horizontal.command));
    }
}
