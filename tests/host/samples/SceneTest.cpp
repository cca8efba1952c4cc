/*
 * Runs real scenes and checks them from outside, through window queries, scroll messages, pointer
 * clicks and captured pixels. The fixture starts a viewer and a plain frame for each test; its
 * send() posts a scroll command, waits on sync() and returns the viewer's new state. The later
 * SceneStart tests start scenes of their own. The prefix must be installed before the first host
 * call, which a static initialiser sees to. What an application does in its own time, such as
 * painting, is polled for with eventually().
 */
#include "tests/support/Eventually.h"
#include "tests/host/samples/TestPrefix.h"

#include <halvix/graphics.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/Scene.h>
#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// The comma expression calls install() during static initialisation and then yields true, which
// the tests assert.
const bool prefixReady = (testprefix::install(), true);

// One scroll command; msg also decides which of the two bars send() names as the source.
struct Command {
    ULONG msg;
    USHORT command;
    SHORT position; // for SB_SLIDERPOSITION
};

class SceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        scene = hx::Scene::startText("viewer 50 60 300 200 Viewer\nframe 400 100 120 80 red Plain\n", "test");
        ASSERT_EQ(scene->size(), 2u);
    }

    // Posts the command to the pane's window as its bar would: the bar's id in the first
    // parameter, the position and command code packed into the second. The message is only queued,
    // so sync() has to come before the state is read. The result is the viewer's pane, whichever
    // pane was passed in.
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

// The bars are children of the frame, beside the client, yet owned by the client. A scroll bar
// sends its notifications to its owner, so this ownership brings the commands to the text window.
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
        // Comparing two truth values covers both bars: the style bit must be set on the vertical
        // one and clear on the other.
        EXPECT_EQ((WinQueryWindowULong(bar, QWL_STYLE) & SBS_VERT) != 0, bar == pane.vScroll);
    }
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 50);
    EXPECT_EQ(swp.y, 60);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 200);
    EXPECT_GT(pane.lastFirstLine, pane.pageLines); // there is something to scroll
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
    // The steps build on each other, so a row cannot be moved or dropped alone. Lines go 0, 1, 1 +
    // page, back to 1, and then 0, because the second page up is clamped. Columns go 1, 1 +
    // pageCols, then pageCols after one step left. 30000 lies beyond the text but still fits a
    // SHORT.
    const Step steps[] = {
        { { WM_VSCROLL, SB_LINEUP, 0 }, 0, 0 }, // clamped at the first line
        { { WM_VSCROLL, SB_LINEDOWN, 0 }, 1, 0 },
        { { WM_VSCROLL, SB_PAGEDOWN, 0 }, 1 + page, 0 },
        { { WM_VSCROLL, SB_PAGEUP, 0 }, 1, 0 },
        { { WM_VSCROLL, SB_PAGEUP, 0 }, 0, 0 },
        { { WM_HSCROLL, SB_LINERIGHT, 0 }, 0, 1 },
        { { WM_HSCROLL, SB_PAGERIGHT, 0 }, 0, 1 + pageCols },
        { { WM_HSCROLL, SB_LINELEFT, 0 }, 0, pageCols },
        { { WM_VSCROLL, SB_SLIDERPOSITION, 7 }, 7, pageCols },
        { { WM_VSCROLL, SB_ENDSCROLL, 0 }, 7, pageCols }, // not a move
        { { WM_VSCROLL, SB_SLIDERPOSITION, 30000 }, start.lastFirstLine, pageCols },
        { { WM_VSCROLL, SB_LINEDOWN, 0 }, start.lastFirstLine, pageCols }, // clamped at the end
        { { WM_HSCROLL, SB_SLIDERPOSITION, 30000 }, start.lastFirstLine, start.lastFirstColumn },
        { { WM_HSCROLL, SB_PAGERIGHT, 0 }, start.lastFirstLine, start.lastFirstColumn },
    };
    int row = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(row++));
        hx::PaneState now = send(start, step.command);
        EXPECT_EQ(now.firstLine, step.line);
        EXPECT_EQ(now.firstColumn, step.column);
        // The bars' sliders stand where the view does.
        EXPECT_EQ(SHORT1FROMMP(WinSendMsg(start.vScroll, SBM_QUERYPOS, 0, 0)), step.line);
        EXPECT_EQ(SHORT1FROMMP(WinSendMsg(start.hScroll, SBM_QUERYPOS, 0, 0)), step.column);
    }
    // The range runs from 0 to the last possible first line, not to the last line of text, so that
    // the slider's end matches the view's end.
    EXPECT_EQ(WinSendMsg(start.vScroll, SBM_QUERYRANGE, 0, 0), MPFROM2SHORT(0, USHORT(start.lastFirstLine)));
    EXPECT_EQ(WinSendMsg(start.hScroll, SBM_QUERYRANGE, 0, 0), MPFROM2SHORT(0, USHORT(start.lastFirstColumn)));
}

TEST_F(SceneTest, EveryScrollCommandTakenGoesToTheTrace)
{
    hx::PaneState pane = scene->pane(0, 0);
    send(pane, { WM_VSCROLL, SB_LINEDOWN, 0 });
    send(pane, { WM_VSCROLL, SB_LINEDOWN, 0 });
    send(pane, { WM_HSCROLL, SB_LINERIGHT, 0 });
    char hwnd[16];
    // The trace is searched for the window handle as eight hex digits with a 0x prefix, so it is
    // formatted that way here.
    std::snprintf(hwnd, sizeof hwnd, "0x%08x", static_cast<unsigned>(pane.window));
    std::string trace = testprefix::traceText();
    // Two line-down commands bring top to 2; the step to the right then changes left alone.
    EXPECT_NE(trace.find(std::string("viewer-scroll ") + hwnd + " V 2 top=2 left=0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(std::string("viewer-scroll ") + hwnd + " H 2 top=2 left=1\n"), std::string::npos) << trace;
}

TEST_F(SceneTest, ClosedApplicationLeavesTheRestRunning)
{
    // Taken before the close, since frame(1) gives 0 afterwards. The indices do not shift: the
    // viewer is still application 0.
    HWND frame = scene->frame(1);
    ASSERT_TRUE(scene->close(1));
    EXPECT_FALSE(WinIsWindow(0, frame));
    EXPECT_EQ(scene->frame(1), 0u);
    EXPECT_TRUE(scene->sync());
    hx::PaneState pane = send(scene->pane(0, 0), { WM_VSCROLL, SB_LINEDOWN, 0 });
    EXPECT_EQ(pane.firstLine, 1);
}

// Painting happens when an application's queue runs dry, and the ordinary
// pointer's clicks come through the input list, which need not keep their
// order with posted messages: both are awaited rather than expected at once.
TEST_F(SceneTest, ClicksOfTheOrdinaryPointerOnTheBarsScroll)
{
    const hx::PaneState start = scene->pane(0, 0);
    struct Click {
        const char* name;
        bool vertical;
        LONG along; // position along the bar, from its bottom or left end
        LONG line;
        LONG column;
    };
    RECTL v, h;
    ASSERT_TRUE(WinQueryWindowRect(start.vScroll, &v));
    ASSERT_TRUE(WinQueryWindowRect(start.hScroll, &h));
    const Click clicks[] = {
        { "bottom arrow", true, 2, 1, 0 },
        { "lower shaft", true, v.yTop / 2 - 10, 1 + start.pageLines, 0 },
        { "top arrow", true, v.yTop - 2, start.pageLines, 0 },
        { "right arrow", false, h.xRight - 2, start.pageLines, 1 },
        { "left arrow", false, 2, start.pageLines, 0 },
    };
    // Far apart in time, so that no two clicks make a double click.
    auto fake = std::make_shared<hx::DesktopInput::Clock::time_point>();
    // Each reading of the clock moves it on by an hour. The lambda shares ownership of the time
    // point, so every copy of it advances the same one.
    hx::DesktopInput::instance().setClock([fake] { return *fake += std::chrono::hours(1); });
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        HWND bar = c.vertical ? start.vScroll : start.hScroll;
        POINTL at = c.vertical ? POINTL { v.xRight / 2, c.along } : POINTL { c.along, h.yTop / 2 };
        ASSERT_TRUE(WinMapWindowPoints(bar, HWND_DESKTOP, &at, 1));
        hx::DesktopInput::instance().movePointer(at.x, at.y);
        hx::DesktopInput::instance().click(1);
        EXPECT_TRUE(hx::test::eventually([&] {
            // Line and column are taken from one snapshot, so that a match cannot be pieced
            // together from two moments.
            hx::PaneState now = scene->pane(0, 0);
            return now.firstLine == c.line && now.firstColumn == c.column;
        })) << "at line "
            << scene->pane(0, 0).firstLine << ", column " << scene->pane(0, 0).firstColumn;
    }
    // The input object is shared by the whole process, so the fake clock must not stay behind for
    // later tests.
    hx::DesktopInput::instance().setClock(nullptr);
}

// Gives the screen's pixels within the window's rectangle, row by row. The rectangle is cut to the
// screen: a left edge at -50 starts at 0, and a window wholly outside gives an empty list.
std::vector<uint32_t> pixelsOf(const hx::ScreenImage& screen, HWND window)
{
    RECTL rect;
    WinQueryWindowRect(window, &rect);
    POINTL corners[2] = { { 0, 0 }, { rect.xRight, rect.yTop } };
    WinMapWindowPoints(window, HWND_DESKTOP, corners, 2);
    std::vector<uint32_t> out;
    for (LONG y = std::max<LONG>(corners[0].y, 0); y < std::min<LONG>(corners[1].y, screen.height); ++y)
        for (LONG x = std::max<LONG>(corners[0].x, 0); x < std::min<LONG>(corners[1].x, screen.width); ++x)
            out.push_back(screen.at(x, y));
    return out;
}

TEST_F(SceneTest, SamplesPaintTheirColourAndTheirVisibleText)
{
    HWND plainClient = WinWindowFromID(scene->frame(1), FID_CLIENT);
    EXPECT_TRUE(hx::test::eventually([&] {
        std::vector<uint32_t> px = pixelsOf(hx::captureScreen(), plainClient);
        // The check for emptiness is needed because all_of is true of an empty range.
        return !px.empty() && std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0xFF0000; });
    }));
    HWND text = scene->pane(0, 0).window;
    std::vector<uint32_t> first;
    EXPECT_TRUE(hx::test::eventually([&] {
        // Assigned anew on each attempt, so after the wait it holds the capture that passed, and
        // the scrolled text is compared with that.
        first = pixelsOf(hx::captureScreen(), text);
        return std::count(first.begin(), first.end(), 0x000000u) > 100
            && std::count(first.begin(), first.end(), 0xFFFFFFu) > 100;
    }));
    send(scene->pane(0, 0), { WM_VSCROLL, SB_LINEDOWN, 0 });
    EXPECT_TRUE(hx::test::eventually([&] { return pixelsOf(hx::captureScreen(), text) != first; }));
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
        // Unlike the viewer's bars, a split pane's bar is a child of the pane itself, and there is
        // no horizontal one.
        EXPECT_EQ(WinQueryWindow(pane.vScroll, QW_PARENT), pane.window);
        EXPECT_EQ(WinQueryWindow(pane.vScroll, QW_OWNER), pane.window);
        EXPECT_EQ(pane.hScroll, 0u);
        EXPECT_EQ(WinSendMsg(pane.vScroll, SBM_QUERYRANGE, 0, 0), MPFROM2SHORT(0, USHORT(pane.lastFirstLine)))
            << "a pane's own bar knows the text's range";
    }
}

// Windows far larger than the screen keep no more than a screen's worth of
// pixels, so that no scene line can ask for a surface that cannot be had;
// what is on the screen still shows their colour.
TEST(SceneStart, WindowsLargerThanTheScreenKeepBoundedSurfaces)
{
    ASSERT_TRUE(prefixReady);
    const LONG screenX = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screenY = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    struct Case {
        const char* line;
        uint32_t colour;
    };
    // Too wide, too tall, and both at once, so that each dimension is seen to be bounded by
    // itself.
    const Case cases[] = {
        { "frame 0 0 30000 200 blue Wide\n", 0x0000FF },
        { "frame 0 0 200 30000 red Tall\n", 0xFF0000 },
        { "frame 0 0 32767 32767 green Huge\n", 0x00FF00 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The scene is local to the loop body, so it is destroyed before the next case starts.
        auto scene = hx::Scene::startText(c.line, "test");
        ASSERT_EQ(scene->size(), 1u);
        HWND client = WinWindowFromID(scene->frame(0), FID_CLIENT);
        HPS hps = WinGetPS(client);
        ASSERT_NE(hps, 0u);
        hx::ScreenImage image;
        ASSERT_TRUE(hx::capturePresentationSpace(hps, image));
        WinReleasePS(hps);
        EXPECT_LE(image.width, screenX);
        EXPECT_LE(image.height, screenY);
        EXPECT_TRUE(hx::test::eventually([&] {
            std::vector<uint32_t> px = pixelsOf(hx::captureScreen(), client);
            return !px.empty() && std::all_of(px.begin(), px.end(), [&](uint32_t p) { return p == c.colour; });
        }));
    }
}

} // namespace
