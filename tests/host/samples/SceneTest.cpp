#include "tests/host/samples/TestPrefix.h"

#include <halvix/host/Scene.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const bool prefixReady = (testprefix::install(), true);

struct Command {
    ULONG msg;
    USHORT command;
    SHORT position;   // for SB_SLIDERPOSITION
};

class SceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        scene = hx::Scene::startText("viewer 50 60 300 200 Viewer\nframe 400 100 120 80 red Plain\n", "test");
        ASSERT_EQ(scene->size(), 2u);
    }

    hx::PaneState send(const hx::PaneState& pane, const Command& c)
    {
        HWND bar = c.msg == WM_VSCROLL ? pane.vScroll : pane.hScroll;
        WinPostMsg(pane.window, c.msg, WinQueryWindowUShort(bar, QWS_ID),
            MPFROM2SHORT(static_cast<USHORT>(c.position), c.command));
        EXPECT_TRUE(scene->sync());
        return scene->pane(0, 0);
    }

    std::unique_ptr<hx::Scene> scene;
};

TEST_F(SceneTest, ViewerKeepsItsBarsBesideTheClientOwnedByIt)
{
    HWND frame = scene->frame(0);
    hx::PaneState pane = scene->pane(0, 0);
    ASSERT_NE(pane.window, 0u);
    EXPECT_EQ(WinQueryWindow(pane.window, QW_PARENT), frame);
    for (HWND bar : { pane.vScroll, pane.hScroll }) {
        SCOPED_TRACE(bar == pane.vScroll ? "vertical" : "horizontal");
        char name[8] = {};
        WinQueryClassName(bar, sizeof name, name);
        EXPECT_STREQ(name, WC_SCROLLBAR);
        EXPECT_EQ(WinQueryWindow(bar, QW_PARENT), frame);
        EXPECT_EQ(WinQueryWindow(bar, QW_OWNER), pane.window);
        EXPECT_EQ((WinQueryWindowULong(bar, QWL_STYLE) & SBS_VERT) != 0, bar == pane.vScroll);
    }
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 50);
    EXPECT_EQ(swp.y, 60);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 200);
    EXPECT_GT(pane.lastFirstLine, pane.pageLines);     // there is something to scroll
    EXPECT_GT(pane.lastFirstColumn, pane.pageColumns);
}

TEST_F(SceneTest, ScrollCommandsMoveTheViewWithinTheText)
{
    const hx::PaneState start = scene->pane(0, 0);
    const LONG page = start.pageLines;
    const LONG pageCols = start.pageColumns;
    struct Step {
        Command command;
        LONG line;
        LONG column;
    };
    const Step steps[] = {
        { { WM_VSCROLL, SB_LINEUP, 0 }, 0, 0 },          // clamped at the first line
        { { WM_VSCROLL, SB_LINEDOWN, 0 }, 1, 0 },
        { { WM_VSCROLL, SB_PAGEDOWN, 0 }, 1 + page, 0 },
        { { WM_VSCROLL, SB_PAGEUP, 0 }, 1, 0 },
        { { WM_VSCROLL, SB_PAGEUP, 0 }, 0, 0 },
        { { WM_HSCROLL, SB_LINERIGHT, 0 }, 0, 1 },
        { { WM_HSCROLL, SB_PAGERIGHT, 0 }, 0, 1 + pageCols },
        { { WM_HSCROLL, SB_LINELEFT, 0 }, 0, pageCols },
        { { WM_VSCROLL, SB_SLIDERPOSITION, 7 }, 7, pageCols },
        { { WM_VSCROLL, SB_ENDSCROLL, 0 }, 7, pageCols },  // not a move
        { { WM_VSCROLL, SB_SLIDERPOSITION, 30000 }, start.lastFirstLine, pageCols },
        { { WM_VSCROLL, SB_LINEDOWN, 0 }, start.lastFirstLine, pageCols },   // clamped at the end
        { { WM_HSCROLL, SB_SLIDERPOSITION, 30000 }, start.lastFirstLine, start.lastFirstColumn },
        { { WM_HSCROLL, SB_PAGERIGHT, 0 }, start.lastFirstLine, start.lastFirstColumn },
    };
    int row = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(row++));
        hx::PaneState now = send(start, step.command);
        EXPECT_EQ(now.firstLine, step.line);
        EXPECT_EQ(now.firstColumn, step.column);
    }
}

TEST_F(SceneTest, EveryScrollCommandTakenGoesToTheTrace)
{
    hx::PaneState pane = scene->pane(0, 0);
    send(pane, { WM_VSCROLL, SB_LINEDOWN, 0 });
    send(pane, { WM_VSCROLL, SB_LINEDOWN, 0 });
    send(pane, { WM_HSCROLL, SB_LINERIGHT, 0 });
    char hwnd[16];
    std::snprintf(hwnd, sizeof hwnd, "0x%08x", static_cast<unsigned>(pane.window));
    std::string trace = testprefix::traceText();
    EXPECT_NE(trace.find(std::string("viewer-scroll ") + hwnd + " V 2 top=2 left=0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(std::string("viewer-scroll ") + hwnd + " H 2 top=2 left=1\n"), std::string::npos) << trace;
}

TEST_F(SceneTest, ClosedApplicationLeavesTheRestRunning)
{
    HWND frame = scene->frame(1);
    ASSERT_TRUE(scene->close(1));
    EXPECT_FALSE(WinIsWindow(0, frame));
    EXPECT_EQ(scene->frame(1), 0u);
    EXPECT_TRUE(scene->sync());
    hx::PaneState pane = send(scene->pane(0, 0), { WM_VSCROLL, SB_LINEDOWN, 0 });
    EXPECT_EQ(pane.firstLine, 1);
}

TEST(SceneStart, FramesAsWideAsTheScreenAndTheSplitPanes)
{
    ASSERT_TRUE(prefixReady);
    auto scene = hx::Scene::startText("frame 0 0 max 50 blue\nsplit 10 10 300 200 Split\n", "test");
    ASSERT_EQ(scene->size(), 2u);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(scene->frame(0), &swp));
    EXPECT_EQ(swp.cx, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    EXPECT_EQ(swp.cy, 50);
    ASSERT_EQ(scene->paneCount(1), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        hx::PaneState pane = scene->pane(1, i);
        EXPECT_EQ(WinQueryWindow(pane.vScroll, QW_PARENT), pane.window);
        EXPECT_EQ(WinQueryWindow(pane.vScroll, QW_OWNER), pane.window);
        EXPECT_EQ(pane.hScroll, 0u);
    }
}

} // namespace
