// The window core's part of other clients' windows, the same on every
// display: the scroll bars the scrolling action finds, the host's messages
// turned into the display's operations with the right arguments, and a
// window that is gone.
#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/ForeignWindow.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Sends host messages and window calls to one foreign window and compares what the core asks of
// the display with what is expected. The fixture places the window at 100 to 300 by 50 to 250 and
// gives it a RecordingOps, so window coordinates are screen coordinates less (100, 50).
// RecordingOps notes each request and answers from public fields that a test may change. take()
// empties the record, so a comparison covers just the calls since the previous one. The page size
// of 5 clicks comes from the setting written here.
hx::test::TemporaryPrefix prefix(
    "hx-foreign", "[System]\nScreenWidth=800\nScreenHeight=600\n[Display]\nWheelClicksPerPage=5\n");

// Records every operation the core asks of the display.
class RecordingOps final : public hx::ForeignWindowOps {
public:
    // The meaning of a, b and c depends on op: x and y for hit, click and place, with the button
    // or the flags in c; for scroll, a is 1 for vertical and b the signed clicks. The defaulted
    // comparison lets whole lists be compared at once.
    struct Call {
        std::string op;
        HWND hwnd;
        LONG a, b, c;
        bool operator==(const Call&) const = default;
    };

    // The question is recorded whatever the answer. Only x decides: with holeFrom 50, x = 80 is
    // taken and x = 20 is not.
    bool takesPointerAt(HWND hwnd, POINTL at) override
    {
        record({ "hit", hwnd, at.x, at.y, 0 });
        return at.x >= holeFrom;
    }
    bool scroll(HWND hwnd, hx::WheelAxis axis, int clicks) override
    {
        record({ "scroll", hwnd, axis == hx::WheelAxis::Vertical ? 1 : 0, clicks, 0 });
        return true;
    }
    bool click(HWND hwnd, POINTL at, int button) override
    {
        record({ "click", hwnd, at.x, at.y, button });
        return true;
    }
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override
    {
        record({ "place", hwnd, x, y, LONG(flags) });
        return placeAnswer;
    }
    bool movable(HWND) const override { return canMove; }

    // Hands out the record and leaves it empty in one step under the lock, so no call is lost or
    // seen twice.
    std::vector<Call> take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_calls, {});
    }

    // Points left of this x (window coordinates) are outside the window's
    // input shape.
    LONG holeFrom = 0;
    bool placeAnswer = true;
    bool canMove = true;

private:
    void record(Call c)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(c);
    }
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

// Lets a failed comparison print the calls in readable form.
std::ostream& operator<<(std::ostream& out, const RecordingOps::Call& c)
{
    return out << c.op << "(" << c.hwnd << ", " << c.a << ", " << c.b << ", " << c.c << ")";
}

class ForeignWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
        window = hx::createForeignWindow("test:Other", ops, RECTL { 100, 50, 300, 250 }, true);
        ASSERT_NE(window, 0u);
    }
    // A test that destroys the window itself sets `window` to 0, so that no stale handle is
    // destroyed here.
    void TearDown() override
    {
        WinDestroyWindow(window);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    std::shared_ptr<RecordingOps> ops = std::make_shared<RecordingOps>();
    HAB hab = 0;
    HMQ hmq = 0;
    HWND window = 0;
};

TEST_F(ForeignWindowTest, TheWindowOwnsTwoEmptyScrollBarsAsTheScrollingSearchLooksForThem)
{
    struct Bar {
        HWND hwnd;
        bool vertical;
        USHORT id;
    };
    std::vector<Bar> bars;
    HENUM e = WinBeginEnumWindows(window);
    while (HWND h = WinGetNextWindow(e)) {
        // Room for "#8", the scroll bar class, and its terminator. A longer name would be cut to
        // three characters and still differ.
        char name[4] = {};
        ASSERT_NE(WinQueryClassName(h, sizeof name, name), 0);
        EXPECT_STREQ(name, "#8");
        // The lowest style bit tells a vertical bar (SBS_VERT) from a horizontal one.
        bars.push_back({ h, (WinQueryWindowULong(h, QWL_STYLE) & 1) != 0, WinQueryWindowUShort(h, QWS_ID) });
    }
    WinEndEnumWindows(e);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NE(bars[0].vertical, bars[1].vertical) << "one bar of each direction";
    for (const Bar& bar : bars) {
        EXPECT_EQ(bar.id, bar.vertical ? FID_VERTSCROLL : FID_HORZSCROLL);
        EXPECT_EQ(WinQueryWindow(bar.hwnd, QW_OWNER), window) << "the commands go to the window itself";
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(bar.hwnd, &swp));
        EXPECT_EQ(swp.cx, 0);
        EXPECT_EQ(swp.cy, 0);
        // Ten pixels in from the window's lower left corner, the spot where a bar with any size at
        // that corner would be hit.
        POINTL inside { 110, 60 };
        EXPECT_NE(WinWindowFromPoint(HWND_DESKTOP, &inside, TRUE), bar.hwnd) << "an empty bar takes no point";
    }
}

TEST_F(ForeignWindowTest, ScrollCommandsBecomeWheelClicksAPageAsManyAsTheSettingSays)
{
    struct Row {
        ULONG msg;
        USHORT command;
        LONG vertical;
        LONG clicks;
    };
    // Up and right count as positive, down and left as negative. A line is one click and a page is
    // WheelClicksPerPage, so SB_PAGEDOWN gives -5.
    const Row rows[] = {
        { WM_VSCROLL, SB_LINEUP, 1, 1 },
        { WM_VSCROLL, SB_LINEDOWN, 1, -1 },
        { WM_VSCROLL, SB_PAGEUP, 1, 5 },
        { WM_VSCROLL, SB_PAGEDOWN, 1, -5 },
        { WM_HSCROLL, SB_LINELEFT, 0, -1 },
        { WM_HSCROLL, SB_LINERIGHT, 0, 1 },
        { WM_HSCROLL, SB_PAGELEFT, 0, -5 },
        { WM_HSCROLL, SB_PAGERIGHT, 0, 5 },
    };
    for (const Row& row : rows) {
        USHORT id = row.msg == WM_VSCROLL ? FID_VERTSCROLL : FID_HORZSCROLL;
        // The bar's id travels in mp1 and the command in the high word of mp2, as a real scroll
        // bar sends them.
        ASSERT_TRUE(WinPostMsg(window, row.msg, MPARAM(ULONG(id)), MPARAM(ULONG(row.command) << 16)));
        QMSG q;
        // The message was posted, so nothing is recorded until it is dispatched; the loop empties
        // the queue before the record is read.
        while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
            WinDispatchMsg(hab, &q);
        EXPECT_EQ(ops->take(), (std::vector<RecordingOps::Call> { { "scroll", window, row.vertical, row.clicks, 0 } }))
            << "message " << row.msg << " command " << row.command;
    }
    WinSendMsg(window, WM_VSCROLL, MPARAM(ULONG(FID_VERTSCROLL)), MPARAM(ULONG(SB_SLIDERPOSITION) << 16));
    WinSendMsg(window, WM_HSCROLL, MPARAM(ULONG(FID_HORZSCROLL)), MPARAM(ULONG(SB_ENDSCROLL) << 16));
    EXPECT_TRUE(ops->take().empty()) << "a command that is not a line or a page sends nothing";
}

TEST_F(ForeignWindowTest, TheHitTestIsTheDisplaysInWindowCoordinates)
{
    ops->holeFrom = 50;
    // Less the window's corner this is (80, 40), which is right of the hole. The second point
    // becomes (20, 40) and falls into it, so the search goes on to the desktop.
    POINTL inShape { 180, 90 };
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &inShape, TRUE), window);
    EXPECT_EQ(ops->take(), (std::vector<RecordingOps::Call> { { "hit", window, 80, 40, 0 } }));
    POINTL outside { 120, 90 };
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &outside, TRUE), HWND_DESKTOP) << "the display's shape leaves it out";
}

TEST_F(ForeignWindowTest, AButtonDownAndItsUpPassedOnAreOneClickAtTheDownsScreenPoint)
{
    // Each of these is answered TRUE, as handled, although none of them reaches the display.
    for (ULONG msg : { WM_BUTTON1CLICK, WM_SINGLESELECT, WM_BUTTON1UP, WM_CONTEXTMENU, WM_BUTTON2DBLCLK })
        EXPECT_EQ(WinSendMsg(window, msg, MPFROM2SHORT(5, 5), 0), MRESULT(TRUE)) << msg;
    EXPECT_TRUE(ops->take().empty()) << "an up without its down, and the rest, send nothing";

    // The click point is the down's, turned into screen coordinates: (30 + 100, 40 + 50) = (130,
    // 90) for button 1 and (107, 58) for button 2. Where the button comes up does not matter.
    WinSendMsg(window, WM_BUTTON1DOWN, MPFROM2SHORT(30, 40), 0);
    WinSendMsg(window, WM_BUTTON2DOWN, MPFROM2SHORT(7, 8), 0);
    EXPECT_TRUE(ops->take().empty()) << "nothing before the up";
    WinSendMsg(window, WM_BUTTON1UP, MPFROM2SHORT(90, 90), 0);
    // The first up used up the down, so this one sends nothing. Button 2's down is kept apart and
    // still waits for its own up.
    WinSendMsg(window, WM_BUTTON1UP, MPFROM2SHORT(90, 90), 0);
    WinSendMsg(window, WM_BUTTON2UP, MPFROM2SHORT(1, 1), 0);
    EXPECT_EQ(ops->take(),
        (std::vector<RecordingOps::Call> { { "click", window, 130, 90, 1 }, { "click", window, 107, 58, 2 } }));
}

TEST_F(ForeignWindowTest, APlaceIsTheDisplaysToGrantAndAGoneWindowAsksNothing)
{
    EXPECT_TRUE(WinSetWindowPos(window, HWND_TOP, 40, 30, 0, 0, SWP_MOVE | SWP_ZORDER));
    // The display's answer becomes the result of WinSetWindowPos; the refused request is recorded
    // all the same.
    ops->placeAnswer = false;
    EXPECT_FALSE(WinSetWindowPos(window, HWND_TOP, 41, 31, 0, 0, SWP_MOVE)) << "the display refused the move";
    EXPECT_EQ(ops->take(),
        (std::vector<RecordingOps::Call> {
            { "place", window, 40, 30, LONG(SWP_MOVE | SWP_ZORDER) }, { "place", window, 41, 31, LONG(SWP_MOVE) } }));

    EXPECT_TRUE(hx::windowMovable(window));
    ops->canMove = false;
    EXPECT_FALSE(hx::windowMovable(window));
    ASSERT_TRUE(WinRegisterClass(hab, "Own", WinDefWindowProc, 0, 0));
    HWND own = WinCreateWindow(HWND_DESKTOP, "Own", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 0, nullptr, nullptr);
    EXPECT_TRUE(hx::windowMovable(own)) << "the host's own windows are always movable";
    WinDestroyWindow(own);

    // The test gives up its own reference, so after the window's end the weak pointer can only
    // stay alive if the core still holds one. `ops` is null from here on.
    std::weak_ptr<RecordingOps> held = ops;
    ops.reset();
    ASSERT_TRUE(WinDestroyWindow(window));
    EXPECT_TRUE(held.expired()) << "the core lets go of the display's operations with the window";
    EXPECT_FALSE(WinSetWindowPos(window, HWND_TOP, 1, 1, 0, 0, SWP_MOVE));
    EXPECT_FALSE(hx::windowMovable(window));
    EXPECT_FALSE(hx::isForeignWindow(window));
    // With the window gone the message has no receiver, and the result is 0.
    EXPECT_EQ(WinSendMsg(window, WM_VSCROLL, 0, MPARAM(ULONG(SB_LINEUP) << 16)), MRESULT(0));
    window = 0;
}

// Another client reads the display's own keyboard: a key typed while its
// window has the focus reaches nobody and says so.
TEST_F(ForeignWindowTest, AKeyForAnotherClientsFocusIsRefusedAndSendsNothing)
{
    // No step gives the window the focus; it has it from its creation as a visible window in the
    // fixture.
    EXPECT_EQ(hx::DesktopInput::instance().focus(), window);
    EXPECT_FALSE(hx::DesktopInput::instance().typeKey(VK_ESC));
    QMSG qmsg;
    EXPECT_FALSE(WinPeekMsg(hab, &qmsg, window, WM_CHAR, WM_CHAR, PM_NOREMOVE)) << "no WM_CHAR was posted";
}

} // namespace
