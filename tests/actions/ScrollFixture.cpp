/*
 * Builds the three sample applications afresh for each test and gives the tests their ways to act
 * on them. Scrolling crosses threads: messages are posted, the test thread's queue is run, and the
 * scene is synced before any pane is read.
 */
#include "tests/actions/ScrollFixture.h"

#include "actions/ScrollCmdWindow.h"
#include "actions/ScrollWindow.h"
#include "lite/MessageLoop.h"

namespace {

// The comma operator drops whatever install() gives and yields true; a static initialiser runs it
// once, not once per test.
const bool prefixReady = (testprefix::install(), true);

} // namespace

void ScrollFixture::SetUp()
{
    ASSERT_TRUE(prefixReady);
    ScrollWindow::resetProcessState();
    ScrollCmdWindow::resetProcessState();
    scene = hx::Scene::startText("viewer 100 100 300 200 Viewer\n"
                                 "split 450 100 300 200 Split\n"
                                 "frame 100 450 200 100 red Plain\n",
        "scroll-test");
    ASSERT_EQ(scene->size(), 3u);
    place(kViewer, 0, kStart, kStart);
    place(kSplit, 0, kStart, 0);
    place(kSplit, 1, kStart, 0);
    // Comes last, so that a beep made during the set-up is not counted against the test.
    hx::clearBeeps();
}

void ScrollFixture::pointAt(HWND window)
{
    RECTL rect;
    ASSERT_TRUE(WinQueryWindowRect(window, &rect));
    POINTL middle { (rect.xLeft + rect.xRight) / 2, (rect.yBottom + rect.yTop) / 2 };
    ASSERT_TRUE(WinMapWindowPoints(window, HWND_DESKTOP, &middle, 1));
    hx::DesktopInput::instance().movePointer(middle.x, middle.y);
    // Fails here if another window covers the middle, instead of letting the test scroll the wrong
    // one.
    ASSERT_EQ(WinWindowFromPoint(HWND_DESKTOP, &middle, TRUE), window);
}

void ScrollFixture::place(std::size_t app, std::size_t index, LONG line, LONG column)
{
    hx::PaneState p = scene->pane(app, index);
    WinPostMsg(p.window, WM_VSCROLL, 0, MPFROM2SHORT(static_cast<USHORT>(line), SB_SLIDERPOSITION));
    if (p.hScroll)
        WinPostMsg(p.window, WM_HSCROLL, 0, MPFROM2SHORT(static_cast<USHORT>(column), SB_SLIDERPOSITION));
    ASSERT_TRUE(scene->sync());
}

void ScrollFixture::deliver(const LiteWindow& window, ULONG msg, MPARAM mp1, MPARAM mp2, int times)
{
    for (int i = 0; i < times; ++i)
        ASSERT_TRUE(WinPostMsg(window.hwnd, msg, mp1, mp2));
    // The queue runs only after the last post, so messages sent with `times` wait in it together.
    flushMessages();
    ASSERT_TRUE(scene->sync());
}
