// halvix apps --under-pointer on the Wayland display side of this test
// program, on a private headless sway: the cursor, which the display side
// learns only by its probe, over a floating foot names foot's app_id as
// the display side does, over the bare output nothing; foot moved by
// someone else (sway tells no one) is found where it went.
#include "tests/support/Eventually.h"
#include "tests/support/SwayServer.h"
#include "tests/tools/HalvixRun.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/WaylandDisplay.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using hx::test::eventually;
using namespace std::chrono_literals;

const bool prefixReady = (testPrefix(), true);

constexpr int Width = 1024;
constexpr int Height = 768;

// Whether the display side shows a window of the class covering the host
// point.
bool shownAt(const char* className, POINTL point)
{
    bool found = false;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    while (HWND h = WinGetNextWindow(e)) {
        char name[64] = {};
        SWP swp {};
        WinQueryClassName(h, sizeof name, name);
        found = found
            || (std::string(name) == className && WinIsWindowVisible(h) && WinQueryWindowPos(h, &swp)
                && point.x >= swp.x && point.x < swp.x + swp.cx && point.y >= swp.y && point.y < swp.y + swp.cy);
    }
    WinEndEnumWindows(e);
    return found;
}

// One sway for the program: the display side, once installed, stays on it
// until the program ends, when sway is stopped by its pid.
hx::test::SwayServer& privateSway()
{
    static hx::test::SwayServer server(hx::test::SwayServer::Options { Width, Height, 240,
        { "for_window [app_id=\"^foot$\"] floating enable, move absolute position 100 100", "default_border none",
            "default_floating_border none", "focus_follows_mouse no" } });
    return server;
}

// The display side of this program on it, installed by the first test
// that asks; the reason when there is none.
std::string displayOnSway()
{
    static const std::string reason = [] {
        hx::test::SwayServer& sway = privateSway();
        if (!sway.running())
            return "no sway: " + sway.reason();
        ::setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", sway.waylandDisplay().c_str(), 1);
        ::setenv("SWAYSOCK", sway.swaySocket().c_str(), 1);
        std::string error;
        std::unique_ptr<hx::DisplaySide> side = hx::openWaylandDisplay(error);
        if (!side)
            return "no display side: " + error;
        hx::setDisplaySide(std::move(side));
        return std::string();
    }();
    return reason;
}

// The command's answer with the cursor at the layout point.
HalvixResult underPointer(int x, int y)
{
    privateSway().swaymsg({ "seat", "seat0", "cursor", "set", std::to_string(x), std::to_string(y) });
    // Longer than the display side trusts a position it probed, so that
    // the command's question makes it probe anew.
    std::this_thread::sleep_for(350ms);
    return runHalvix({ "apps", "--under-pointer" });
}

// One floating foot, 400x300 at 100 100 as the rule puts it, started by the
// first test that wants it.
bool footStarted()
{
    static const bool started = [] {
        hx::test::SwayServer& sway = privateSway();
        return sway.startClient(
                   { "foot", "--app-id=foot", "--window-size-pixels=400x300", "sh", "-c", "exec sleep 600" })
            > 0
            && sway.waitForAppId("foot");
    }();
    return started;
}

TEST(AppsUnderPointerOnSway, NamesFootsAppIdWhereTheProbeFindsTheCursor)
{
    ASSERT_TRUE(prefixReady);
    if (!privateSway().running())
        GTEST_SKIP() << privateSway().reason();
    ASSERT_EQ(displayOnSway(), "");

    HalvixResult bare = underPointer(900, 700);
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, "halvix apps: no window under the pointer (900, 67)\n");

    ASSERT_TRUE(footStarted());
    const POINTL onFoot { 250, Height - 1 - 250 };
    EXPECT_TRUE(eventually([&] { return shownAt("wayland:foot", onFoot); }));
    HalvixResult foot = underPointer(250, 250);
    EXPECT_EQ(foot.exitCode, 0) << foot.err;
    EXPECT_EQ(foot.out, "wayland:foot\n");
    EXPECT_EQ(foot.err, "");
}

// A floating window moved by a command or the ordinary mouse's drag sends
// no event from sway; the pointer's next question after a pause finds it
// where it is.
TEST(AppsUnderPointerOnSway, FootMovedBySomeoneElseIsFoundWhereItWentAndNoLongerWhereItWas)
{
    ASSERT_TRUE(prefixReady);
    if (!privateSway().running())
        GTEST_SKIP() << privateSway().reason();
    ASSERT_EQ(displayOnSway(), "");
    hx::test::SwayServer& sway = privateSway();
    ASSERT_TRUE(footStarted());
    const POINTL oldPlace { 250, Height - 1 - 250 };
    ASSERT_TRUE(eventually([&] { return shownAt("wayland:foot", oldPlace); })) << "foot first known at 100 100";

    // sway applies the command before it answers.
    sway.swaymsg({ "[app_id=foot] move absolute position 560 120" });
    HalvixResult moved = underPointer(700, 300);
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(moved.out, "wayland:foot\n") << "at its new place";
    EXPECT_EQ(moved.err, "");
    EXPECT_TRUE(shownAt("wayland:foot", POINTL { 700, Height - 1 - 300 })) << "the host's window followed";
    HalvixResult left = underPointer(250, 250);
    EXPECT_EQ(left.exitCode, 1);
    EXPECT_EQ(left.out, "") << "at its old place";
    EXPECT_EQ(left.err, "halvix apps: no window under the pointer (250, 517)\n");
}

} // namespace
