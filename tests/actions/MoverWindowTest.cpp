/*
 * Checks how the window-moving action takes hold of the window under the ordinary pointer and lets
 * the second device drag it. Each test starts a scene of three frames and a MoverRig; clickOn
 * places the pointer and posts the device's click, and deviceMoves sends motion through the device
 * to the mover. Results are read from the window positions, the z-order, the recorded beeps and
 * the mover's grabbed handle. The scene must exist before the rig and outlive it.
 */
#include "tests/host/samples/TestPrefix.h"

#include "actions/MoverWindow.h"
#include "tests/actions/MoverRig.h"
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/MessageLoop.h"
#include "settings/Settings.h"

#include <halvix/host/Beeps.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/Scene.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

const bool prefixReady = (testprefix::install(), true);

// These number the frames in the order of the lines given to startText, so they must change
// together with that text.
constexpr std::size_t kLower = 0; // under kUpper where they overlap
constexpr std::size_t kUpper = 1;
constexpr std::size_t kWide = 2;

class MoverWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        g_settings.moveRaise = 0;
        scene = hx::Scene::startText("frame 100 100 200 150 green Lower\n"
                                     "frame 200 150 200 150 yellow Upper\n"
                                     "frame 0 600 max 50 palegray Wide\n",
            "mover-test");
        ASSERT_EQ(scene->size(), 3u);
        // A smaller index is nearer the top. The raise test means nothing unless Lower starts
        // beneath Upper.
        ASSERT_LT(zIndex(scene->frame(kUpper)), zIndex(scene->frame(kLower)));
        rig = std::make_unique<MoverRig>();
        // Borrowed from the rig, which owns both; they are dead after rig.reset().
        device = rig->device.get();
        mover = rig->mover.get();
    }

    void TearDown() override
    {
        rig.reset();
        scene.reset();
        g_settings.moveRaise = 0;
    }

    // Position in the desktop's enumeration, topmost first.
    static int zIndex(HWND window)
    {
        // Goes on to the end after a match, and gives -1 for a window that is not among the
        // desktop's children.
        int index = 0;
        int found = -1;
        HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
        for (HWND child; (child = WinGetNextWindow(henum)) != 0; ++index) {
            if (child == window)
                found = index;
        }
        WinEndEnumWindows(henum);
        return found;
    }

    static SWP position(HWND window)
    {
        SWP swp;
        EXPECT_TRUE(WinQueryWindowPos(window, &swp));
        return swp;
    }

    void clickOn(LONG x, LONG y)
    {
        // The device's click carries no position, so the pointer has to be in place before it is
        // posted.
        hx::DesktopInput::instance().movePointer(x, y);
        rig->click();
    }

    // One event of the device, delivered as its reader thread does.
    void deviceMoves(int dx, int dy) { rig->moves(dx, dy); }

    std::unique_ptr<hx::Scene> scene;
    std::unique_ptr<MoverRig> rig;
    SecondMouse* device = nullptr;
    MoverWindow* mover = nullptr;
};

TEST_F(MoverWindowTest, GrabPutsTheDevicePointerOnTheCornerAndTheFirstMoveGoesByTheDelta)
{
    // Far from the frame's corner at (100, 100), so the values checked below can only come from
    // the grab.
    device->ptrX = 700; // wherever the device was before
    device->ptrY = 500;
    clickOn(120, 110);
    EXPECT_EQ(mover->grabbed, scene->frame(kLower));
    EXPECT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 1000, 20 } }));
    EXPECT_EQ(device->ptrX, 100);
    EXPECT_EQ(device->ptrY, 100);
    // At x = -199 a window 200 wide covers columns -199 to 0, which leaves column 0 in view.
    EXPECT_EQ(device->minX, 1 - 200);
    EXPECT_EQ(device->minY, 1 - 150);
    EXPECT_EQ(device->maxX, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - 1);
    EXPECT_EQ(device->maxY, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 1);

    deviceMoves(10, -5);
    SWP swp = position(scene->frame(kLower));
    EXPECT_EQ(swp.x, 110);
    EXPECT_EQ(swp.y, 95);
    EXPECT_EQ(swp.cx, 200); // a move never resizes
    EXPECT_EQ(swp.cy, 150);

    // The new bounds keep a column of the window on the screen.
    deviceMoves(-1000, 0);
    // Unbounded, the window would go from 110 to -890; the device stops at minX.
    EXPECT_EQ(position(scene->frame(kLower)).x, 1 - 200);
}

TEST_F(MoverWindowTest, WindowsAsLargeAsTheScreenAreRefused)
{
    struct Case {
        const char* name;
        LONG x, y;
    };
    // An empty place of the screen is the desktop itself.
    const Case rows[] = { { "frame as wide as the screen", 500, 620 }, { "the desktop", 900, 400 } };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        hx::clearBeeps();
        SWP before = position(scene->frame(kWide));
        clickOn(row.x, row.y);
        EXPECT_EQ(mover->grabbed, 0u);
        EXPECT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 1000, 100 } }));
        // With nothing held, motion must leave both the refused frame and its neighbour where they
        // were.
        deviceMoves(10, 10);
        EXPECT_EQ(position(scene->frame(kWide)).x, before.x);
        EXPECT_EQ(position(scene->frame(kWide)).y, before.y);
        EXPECT_EQ(position(scene->frame(kLower)).x, 100);
    }
}

TEST_F(MoverWindowTest, RaiseSettingDecidesWhetherTheWindowComesToTheTop)
{
    for (int raise : { 0, 1 }) {
        SCOPED_TRACE(raise ? "raise" : "keep z-order");
        g_settings.moveRaise = raise;
        HWND lower = scene->frame(kLower);
        int upperBefore = zIndex(scene->frame(kUpper));
        ASSERT_LT(upperBefore, zIndex(lower));
        clickOn(120, 110);
        ASSERT_EQ(mover->grabbed, lower);
        deviceMoves(5, 5);
        // 105 holds in both rounds because the end of the loop puts the frame back at (100, 100).
        EXPECT_EQ(position(lower).x, 105);
        if (raise)
            EXPECT_EQ(zIndex(lower), 0);
        else
            EXPECT_GT(zIndex(lower), zIndex(scene->frame(kUpper)));
        // Back to the start for the next row.
        WinSetWindowPos(lower, scene->frame(kUpper), 100, 100, 0, 0, SWP_MOVE | SWP_ZORDER);
    }
}

TEST_F(MoverWindowTest, BurstOfMotionMovesOnceToTheLastPosition)
{
    clickOn(120, 110);
    ASSERT_EQ(mover->grabbed, scene->frame(kLower));
    ASSERT_TRUE(scene->sync());
    unsigned movesBefore = scene->moveCount(kLower);
    // Posted straight to the mover with absolute positions, since rig->moves flushes after every
    // event and would never let three of them queue up.
    for (LONG x : { 120, 130, 140 })
        ASSERT_TRUE(WinPostMsg(mover->hwnd, UM_DEVICE_MOTION, 0, MPFROM2SHORT(static_cast<USHORT>(x), 90)));
    flushMessages();
    ASSERT_TRUE(scene->sync());
    EXPECT_EQ(position(scene->frame(kLower)).x, 140);
    EXPECT_EQ(position(scene->frame(kLower)).y, 90);
    EXPECT_EQ(scene->moveCount(kLower), movesBefore + 1);
}

TEST_F(MoverWindowTest, WindowDestroyedWhileHeldIsReleasedAfterOneBeep)
{
    clickOn(120, 110);
    ASSERT_EQ(mover->grabbed, scene->frame(kLower));
    ASSERT_TRUE(scene->close(kLower));
    // Forgets the beep of the successful grab, so the single one expected at the end is the
    // refusal; the second move must add none.
    hx::clearBeeps();
    deviceMoves(5, 5);
    EXPECT_EQ(mover->grabbed, 0u);
    deviceMoves(5, 5);
    EXPECT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 1000, 100 } }));
}

TEST_F(MoverWindowTest, OtherButtonsAndMotionWithoutAGrabDoNothing)
{
    // The pointer lies over Lower, where a button 1 click would grab, so only the button code can
    // be the reason that nothing is held.
    hx::DesktopInput::instance().movePointer(120, 110);
    for (ULONG code : { WM_BUTTON2CLICK, WM_BUTTON1DBLCLK, WM_BUTTON2DBLCLK }) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(WinPostMsg(mover->hwnd, UM_DEVICE_BUTTON, code, 0));
        flushMessages();
        EXPECT_EQ(mover->grabbed, 0u);
    }
    deviceMoves(10, 10);
    EXPECT_EQ(position(scene->frame(kLower)).x, 100);
    EXPECT_TRUE(hx::recentBeeps().empty());
}

} // namespace
