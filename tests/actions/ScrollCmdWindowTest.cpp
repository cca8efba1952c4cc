/*
 * Sends driver scroll commands to a ScrollCmdWindow through the fixture's deliver() and reads the
 * effect back from the sample panes' first line and column. Each test moves the pointer over its
 * target before the first command, because the pointer's position decides which window is
 * scrolled. The recorded beeps tell a target without any scroll bar from one that merely lacks the
 * bar a command needs.
 */
#include "tests/actions/ScrollFixture.h"

#include "actions/ScrollCmdWindow.h"

namespace {

using ScrollCmdWindowTest = ScrollFixture;

TEST_F(ScrollCmdWindowTest, EachDriverCommandIsFiveLineSteps)
{
    struct Case {
        ULONG command;
        LONG lines;
        LONG columns;
    };
    const Case rows[] = {
        { SCROLLCMD_UP, -5, 0 },
        { SCROLLCMD_DOWN, 5, 0 },
        { SCROLLCMD_LEFT, 0, -5 },
        { SCROLLCMD_RIGHT, 0, 5 },
        { SCROLLCMD_DOWN + 1, 0, 0 }, // no command
        { WM_BUTTON1CLICK, 0, 0 },
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.command);
        ScrollCmdWindow::resetProcessState();
        place(kViewer, 0, kStart, kStart);
        pointAt(pane(kViewer).window);
        ScrollCmdWindow window;
        deliver(window, UM_DEVICE_BUTTON, row.command, 0);
        EXPECT_EQ(pane(kViewer).firstLine, kStart + row.lines);
        EXPECT_EQ(pane(kViewer).firstColumn, kStart + row.columns);
    }
}

TEST_F(ScrollCmdWindowTest, CommandWhoseBarIsMissingPostsNothing)
{
    pointAt(pane(kSplit, 0).window); // panes have a vertical bar only
    ScrollCmdWindow window;
    deliver(window, UM_DEVICE_BUTTON, SCROLLCMD_LEFT, 0);
    deliver(window, UM_DEVICE_BUTTON, SCROLLCMD_DOWN, 0);
    // The left command changed nothing and did not stop the down command after it: 50 + 5 = 55.
    EXPECT_EQ(pane(kSplit, 0).firstLine, kStart + 5);
    EXPECT_EQ(pane(kSplit, 1).firstLine, kStart);
    EXPECT_TRUE(hx::recentBeeps().empty());
}

TEST_F(ScrollCmdWindowTest, WindowWithoutBarsBeepsOnceWhenFirstMet)
{
    pointAt(WinWindowFromID(scene->frame(kPlain), FID_CLIENT));
    ScrollCmdWindow window;
    deliver(window, UM_DEVICE_BUTTON, SCROLLCMD_UP, 0);
    deliver(window, UM_DEVICE_BUTTON, SCROLLCMD_UP, 0);
    // Two commands went to the same window, so a beep for each command would give two entries
    // here.
    EXPECT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 500, 50 } }));
}

} // namespace

namespace {

TEST_F(ScrollCmdWindowTest, PointerThatNeverMovedFromTheOriginIsLookedUpToo)
{
    // The ordinary pointer starts at (0, 0): the first command must find
    // the window there although the pointer has not moved since.
    auto corner = hx::Scene::startText("viewer 0 0 90 90 Corner\n", "corner");
    ASSERT_EQ(corner->size(), 1u);
    hx::DesktopInput::instance().movePointer(0, 0);
    ScrollCmdWindow window;
    deliver(window, UM_DEVICE_BUTTON, SCROLLCMD_DOWN, 0);
    // deliver() waits for the fixture's own scene only; this second scene needs its own sync
    // before its pane is read.
    ASSERT_TRUE(corner->sync());
    EXPECT_EQ(corner->pane(0, 0).firstLine, 5);
}

} // namespace
