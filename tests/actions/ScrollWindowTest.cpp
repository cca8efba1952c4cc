#include "tests/actions/ScrollFixture.h"

#include "actions/ScrollWindow.h"
#include "settings/Settings.h"

#include <algorithm>

namespace {

MPARAM deltas(int dx, int dy)
{
    return MPFROM2SHORT(static_cast<USHORT>(dx), static_cast<USHORT>(dy));
}

class ScrollWindowTest : public ScrollFixture {
protected:
    void TearDown() override
    {
        g_settings.scrollInv = 0;
        ScrollFixture::TearDown();
    }
};

struct MotionCase {
    const char* name;
    int dx, dy; // device motion of each message, y upward
    int messages; // queued together before the action window runs
    LONG lines; // expected change of the first line: lines, or pages * kPage
    LONG columns;
    std::int32_t restY; // what the vertical accumulation keeps
};

constexpr LONG kPage = 100; // marks a count of pages in a row

// Downward motion (dy < 0) scrolls down: the first line grows.
const MotionCase kMotionCases[] = {
    { "line 9 keeps all", 0, -6, 3, 0, 0, -9 },
    { "line 10 is one step", 0, -4, 5, 1, 0, 0 },
    { "line 20 is four", 0, -8, 5, 4, 0, 0 },
    { "line 30 is nine", 0, -6, 10, 9, 0, 0 },
    { "line 32 is the maximum", 0, -8, 8, 10, 0, 0 },
    { "line 40 is still ten", 0, -8, 10, 10, 0, 0 },
    { "line up", 0, 8, 5, -4, 0, 0 },
    { "page 48 keeps all", 0, -96, 1, 0, 0, -48 },
    { "page flick of 50 is one page", 0, -100, 1, 1 * kPage, 0, -2 },
    { "page flick of 100 is four pages", 0, -200, 1, 4 * kPage, 0, 0 },
    { "page flick up", 0, 100, 1, -1 * kPage, 0, 2 },
    { "right only", 8, 0, 5, 0, 4, 0 },
    { "left only", -8, 0, 5, 0, -4, 0 },
    { "equal diagonal scrolls both ways", 8, -8, 5, 4, 4, 0 },
    { "steep diagonal drops the horizontal part", 4, -12, 5, 9, 0, 0 },
    { "flat diagonal drops the vertical part", 12, -4, 5, 0, 9, 0 },
};

TEST_F(ScrollWindowTest, StepsGrowWithTheSquareOfTheAccumulatedMotion)
{
    for (const MotionCase& row : kMotionCases) {
        SCOPED_TRACE(row.name);
        ScrollWindow::resetProcessState();
        place(kViewer, 0, kStart, kStart);
        const hx::PaneState before = pane(kViewer);
        pointAt(before.window);
        ScrollWindow window;
        deliver(window, UM_DEVICE_MOTION, deltas(row.dx, row.dy), 0, row.messages);
        const hx::PaneState after = pane(kViewer);
        LONG lines = std::abs(row.lines) >= kPage ? row.lines / kPage * before.pageLines : row.lines;
        EXPECT_EQ(after.firstLine, kStart + lines);
        EXPECT_EQ(after.firstColumn, kStart + row.columns);
        EXPECT_EQ(ScrollWindow::accumulatedY(), row.restY);
        EXPECT_TRUE(hx::recentBeeps().empty());
    }
}

TEST_F(ScrollWindowTest, InvertedScrollingTurnsTheDirectionAround)
{
    for (int inverted : { 0, 1 }) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        ScrollWindow::resetProcessState();
        place(kViewer, 0, kStart, kStart);
        g_settings.scrollInv = inverted;
        pointAt(pane(kViewer).window);
        ScrollWindow window;
        deliver(window, UM_DEVICE_MOTION, deltas(8, 8), 0, 5); // up and right
        EXPECT_EQ(pane(kViewer).firstLine, inverted ? kStart + 4 : kStart - 4);
        EXPECT_EQ(pane(kViewer).firstColumn, inverted ? kStart - 4 : kStart + 4);
    }
}

TEST_F(ScrollWindowTest, MotionWithoutDeltasAndButtonsDoNothing)
{
    pointAt(pane(kViewer).window);
    ScrollWindow window;
    // A page-mode accumulation of 48 stays; scrolled in line mode it
    // would be ten steps.
    deliver(window, UM_DEVICE_MOTION, deltas(0, -96), 0);
    ASSERT_EQ(ScrollWindow::accumulatedY(), -48);
    deliver(window, UM_DEVICE_MOTION, 0, MPFROM2SHORT(10, 10));
    deliver(window, UM_DEVICE_BUTTON, WM_BUTTON1CLICK, 0);
    EXPECT_EQ(pane(kViewer).firstLine, kStart);
    EXPECT_EQ(ScrollWindow::accumulatedY(), -48);
    // The kept motion is still there for the next event.
    deliver(window, UM_DEVICE_MOTION, deltas(0, -2), 0);
    EXPECT_EQ(pane(kViewer).firstLine, kStart + 10);
}

TEST_F(ScrollWindowTest, BarsOfTheLastSiblingPaneAnswerForAWindowWithout)
{
    // The header has no bars, nor its parent: the search looks into the
    // header's siblings, and the last of them in the window system's order
    // wins.
    HWND header = 0;
    HWND client = WinQueryWindow(pane(kSplit, 0).window, QW_PARENT);
    HWND lastPane = 0;
    HENUM henum = WinBeginEnumWindows(client);
    while (HWND child = WinGetNextWindow(henum)) {
        if (child == pane(kSplit, 0).window || child == pane(kSplit, 1).window)
            lastPane = child;
        else
            header = child;
    }
    WinEndEnumWindows(henum);
    ASSERT_NE(header, 0u);
    ASSERT_NE(lastPane, 0u);
    std::size_t winner = lastPane == pane(kSplit, 0).window ? 0 : 1;

    pointAt(header);
    ScrollWindow window;
    deliver(window, UM_DEVICE_MOTION, deltas(0, -8), 0, 5);
    EXPECT_EQ(pane(kSplit, winner).firstLine, kStart + 4);
    EXPECT_EQ(pane(kSplit, 1 - winner).firstLine, kStart);
    EXPECT_TRUE(hx::recentBeeps().empty());
}

TEST_F(ScrollWindowTest, WindowWithoutBarsBeepsOnceAndConsumesTheMotion)
{
    pointAt(WinWindowFromID(scene->frame(kPlain), FID_CLIENT));
    ScrollWindow window;
    deliver(window, UM_DEVICE_MOTION, deltas(0, -8), 0, 5);
    EXPECT_EQ(ScrollWindow::accumulatedY(), 0);
    deliver(window, UM_DEVICE_MOTION, deltas(0, -8), 0, 5);
    EXPECT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 500, 50 } }));
    EXPECT_EQ(pane(kViewer).firstLine, kStart);
}

TEST_F(ScrollWindowTest, PointerOverTheFrameSideOfTheViewerFindsItsBars)
{
    // Over the vertical bar itself: the frame keeps both bars.
    pointAt(pane(kViewer).vScroll);
    ScrollWindow window;
    deliver(window, UM_DEVICE_MOTION, deltas(8, -8), 0, 5);
    EXPECT_EQ(pane(kViewer).firstLine, kStart + 4);
    EXPECT_EQ(pane(kViewer).firstColumn, kStart + 4);
}

} // namespace
