// The X11 display side when the screen changes its size: the host's size,
// coordinates and windows follow at once, and a running server is told to
// start its next turn. The size changes for real, through RandR as
// `xrandr --fb` changes it: smaller, then back to the size the server
// started with (Xvfb grows no larger than that).
#include "tests/host/x11/X11World.h"
#include "tests/support/RandrScreen.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/kernel.h>
#include <halvix/mousedriver.h>

#include <gtest/gtest.h>

namespace {

using hx::test::eventually;
using x11test::X11World;

hx::test::TemporaryPrefix prefix;

struct ScreenCase {
    int width, height;
};

TEST(X11ScreenTest, ANewScreenSizeIsTheHostsAtOnceAndTellsTheServerToTakeItsNextTurn)
{
    X11World& world = X11World::instance();
    if (!world.ready())
        GTEST_SKIP() << world.reason();
    hx::test::RandrScreen screen(world.x());
    ASSERT_TRUE(screen.usable()) << screen.reason();
    HEV changed = 0;
    ASSERT_EQ(DosCreateEventSem(DRIVER_EVENT_SEM_NAME, &changed, 0, FALSE), NO_ERROR);
    world.startRecorder(50, 60, 100, 80, "cc6633");
    HWND recorder = X11World::foreignWindow("x11:HxRecorder");
    ASSERT_NE(recorder, 0u);
    // Smaller, then back to the size the server started with.
    for (const ScreenCase& row :
        { ScreenCase { 640, 480 }, ScreenCase { screen.startWidth(), screen.startHeight() } }) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        ULONG posts = 0;
        DosResetEventSem(changed, &posts);
        ASSERT_TRUE(screen.resize(row.width, row.height)) << screen.reason();
        EXPECT_TRUE(eventually([&] {
            return WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) == row.width
                && WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) == row.height;
        }));
        RECTL desktop {};
        WinQueryWindowRect(HWND_DESKTOP, &desktop);
        EXPECT_EQ(desktop.xRight, row.width);
        EXPECT_EQ(desktop.yTop, row.height);
        EXPECT_TRUE(eventually([&] { return X11World::hostRect(recorder).yBottom == row.height - 140; }))
            << "the window's place is counted from the new bottom edge";
        // The pointer at X's row 10 is the host's row height - 11.
        xcb_test_fake_input(world.x(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, world.root(), 20, 10, 0);
        std::free(xcb_get_input_focus_reply(world.x(), xcb_get_input_focus(world.x()), nullptr));
        POINTL at {};
        WinQueryPointerPos(HWND_DESKTOP, &at);
        EXPECT_EQ(at.x, 20);
        EXPECT_EQ(at.y, row.height - 11);
        EXPECT_TRUE(eventually([&] {
            ULONG count = 0;
            return DosQueryEventSem(changed, &count) == NO_ERROR && count >= 1;
        })) << "the settings-change semaphore is posted";
    }
    DosCloseEventSem(changed);
}

} // namespace
