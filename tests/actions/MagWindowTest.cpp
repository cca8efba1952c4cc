// The magnifier on the embedded desktop: a window painted with a pattern
// that tells every screen pixel apart lies under it, painted on its own
// thread; the composed screen read back must show the expected enlarged
// picture, and clicks on it must reach the pattern window at the point the
// picture shows.
#include "actions/MagWindow.h"
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "settings/Settings.h"
#include "tests/host/graphics/PatternWindows.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/Screenshot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kDarkGrey = 0x00808080;
constexpr uint32_t kPaleGrey = 0x00CCCCCC;

std::string format(const char* fmt, int a, int b, int c, int d)
{
    char line[128];
    std::snprintf(line, sizeof line, fmt, a, b, c, d);
    return line;
}

class MagWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pattern::usePrivatePrefix(); }

    void SetUp() override
    {
        LiteWindowResources::threadInit(false);
        painter = std::make_unique<pattern::PainterThread>(
            [this] { under = pattern::create(HWND_DESKTOP, pattern::kPattern, 0, 0, 600, 450); });
        ASSERT_TRUE(hx::test::eventually([] { return hx::captureScreen().at(300, 300) == pattern::at(300, 300); }));
        static const char* const argv[] = { "velmar", nullptr };
        device = std::make_unique<SecondMouse>(argv);
        secondMouse = device.get();
    }
    void TearDown() override
    {
        mag.reset();
        secondMouse = nullptr;
        device.reset();
        painter.reset();
        WinDestroyWindow(under);
        g_settings.magAbove = 0;
    }

    void start(bool above)
    {
        g_settings.magAbove = above ? 1 : 0;
        mag = std::make_unique<MagWindow>();
        flushMessages();
    }
    void motion(int x, int y) { mag->postMsg(UM_DEVICE_MOTION, 0, MPFROM2SHORT(USHORT(x), USHORT(y))); }
    void button(ULONG code)
    {
        mag->postMsg(UM_DEVICE_BUTTON, code, 0);
        flushMessages();
    }
    SWP position() const
    {
        SWP swp;
        WinQueryWindowPos(mag->hwndFrame, &swp);
        return swp;
    }

    // The picture the magnifier at (x, y) must show: its frame, and inside
    // it the source area enlarged with the nearest pixel.
    void expectMagnified(int x, int y, bool above)
    {
        hx::ScreenImage screen = hx::captureScreen();
        const int w = mag->width, h = mag->height, m = mag->zoom + 1;
        const int sourceX = x + w / 2 - w / (2 * m);
        const int sourceY = above ? y + h : y + h / 2 - h / (2 * m);
        const double sw = w / m, sh = h / m;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                uint32_t expected = 0;
                if (j == h - 1 || i == 0)
                    expected = kPaleGrey;
                else if (j == 0 || i == w - 1)
                    expected = kDarkGrey;
                else
                    expected = pattern::at(
                        sourceX + int(std::floor((i + 0.5) * sw / w)), sourceY + int(std::floor((j + 0.5) * sh / h)));
                ASSERT_EQ(expected, screen.at(x + i, y + j)) << "window pixel " << i << "," << j;
            }
        }
    }

    std::unique_ptr<pattern::PainterThread> painter;
    HWND under = 0;
    std::unique_ptr<SecondMouse> device;
    std::unique_ptr<MagWindow> mag;
};

struct ModeCase {
    const char* name;
    bool above;
    int zoomClicks;
    int magnification;
};

const ModeCase kModeCases[] = {
    { "below, 2 times", false, 0, 2 },
    { "below, 3 times", false, 1, 3 },
    { "below, two clicks back to 2 times", false, 2, 2 },
    { "above, 2 times", true, 0, 2 },
    { "above, 3 times", true, 1, 3 },
};

} // namespace

TEST_F(MagWindowTest, ShowsThePatternEnlargedInEachModeAndZoom)
{
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        start(c.above);
        motion(100, 120);
        flushMessages();
        for (int i = 0; i < c.zoomClicks; ++i)
            button(WM_BUTTON1CLICK);
        EXPECT_EQ(c.magnification, mag->zoom + 1);
        expectMagnified(100, 120, c.above);
        // One pixel spelled out: at 2 times, window pixel (10, 10) shows
        // the screen 25 + 5 pixels in from the source corner.
        if (c.magnification == 2 && !c.above) {
            EXPECT_EQ(pattern::at(130, 150), hx::captureScreen().at(110, 130));
        }
        mag.reset();
    }
}

TEST_F(MagWindowTest, BurstOfMotionMovesToTheLastPosition)
{
    start(false);
    motion(60, 60);
    motion(80, 70);
    motion(100, 90);
    flushMessages();
    SWP swp = position();
    EXPECT_EQ(100, swp.x);
    EXPECT_EQ(90, swp.y);
    expectMagnified(100, 90, false);
}

// Moving over its own old place: the screen copy at the new place shows
// the magnifier where the places overlap, and the old background must
// replace it there.
TEST_F(MagWindowTest, MovingOverItsOldPlaceRepairsTheBackground)
{
    start(false);
    motion(100, 100);
    flushMessages();
    motion(130, 120);
    flushMessages();
    hx::ScreenImage background;
    ASSERT_TRUE(hx::capturePresentationSpace(mag->background.hps, background));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(pattern::at(130 + x, 120 + y), background.at(x, y)) << x << "," << y;
    expectMagnified(130, 120, false);
}

TEST_F(MagWindowTest, RefreshTakesTheBackgroundWhileHidden)
{
    start(false);
    motion(200, 150);
    flushMessages();
    // Spoil the copy; a refresh that did not hide the window would copy the
    // magnifier's own picture instead of the screen beneath.
    POINTL clear[2] = { { 0, 0 }, { 100, 100 } };
    GpiBitBlt(mag->background.hps, 0, 2, clear, ROP_ZERO, BBO_IGNORE);
    mag->refresh();
    flushMessages();
    hx::ScreenImage background;
    ASSERT_TRUE(hx::capturePresentationSpace(mag->background.hps, background));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(pattern::at(200 + x, 150 + y), background.at(x, y)) << x << "," << y;
    EXPECT_TRUE(WinIsWindowVisible(mag->hwndFrame));
    expectMagnified(200, 150, false);
}

TEST_F(MagWindowTest, ButtonTwoResizesAndMovesTheDeviceBounds)
{
    start(false);
    EXPECT_EQ(-99, secondMouse->minX.load());
    EXPECT_EQ(-99, secondMouse->minY.load());
    motion(50, 40);
    flushMessages();
    button(WM_BUTTON2CLICK);
    SWP swp = position();
    EXPECT_EQ(200, swp.cx);
    EXPECT_EQ(200, swp.cy);
    EXPECT_EQ(200, mag->width);
    EXPECT_EQ(200, mag->background.cx);
    EXPECT_EQ(-199, secondMouse->minX.load());
    EXPECT_EQ(-199, secondMouse->minY.load());
    expectMagnified(50, 40, false);
    button(WM_BUTTON2CLICK);
    EXPECT_EQ(100, position().cx);
    EXPECT_EQ(-99, secondMouse->minX.load());
    // Double clicks of the device do nothing.
    button(WM_BUTTON1DBLCLK);
    button(WM_BUTTON2DBLCLK);
    EXPECT_EQ(100, position().cx);
    EXPECT_EQ(1, mag->zoom);
}

TEST_F(MagWindowTest, PassedOnClickReachesTheWindowUnderTheMagnifiedPoint)
{
    const struct {
        const char* name;
        bool above;
        ULONG msg;
        bool positionInMp2;
    } cases[] = {
        { "below, click", false, WM_BUTTON1CLICK, false },
        { "below, button 2 down", false, WM_BUTTON2DOWN, false },
        { "above, click", true, WM_BUTTON1CLICK, false },
        { "below, open", false, WM_OPEN, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.above);
        motion(100, 120);
        flushMessages();
        const int px = 20, py = 30;
        // At 2 times the picture's corner shows the screen at (x + 25,
        // y + 25) below, (x + 25, y + 100) above.
        const int tx = 100 + 25 + px / 2;
        const int ty = (c.above ? 120 + 100 : 120 + 25) + py / 2;
        MPARAM at = MPFROM2SHORT(px, py);
        ::testing::internal::CaptureStdout();
        MRESULT result
            = c.positionInMp2 ? WinSendMsg(mag->hwnd, c.msg, 0x77, at) : WinSendMsg(mag->hwnd, c.msg, at, 0x77);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, result);
        pattern::Received& r = pattern::received();
        EXPECT_EQ(under, r.hwnd.load());
        EXPECT_EQ(c.msg, r.msg.load());
        EXPECT_EQ(MPFROM2SHORT(USHORT(tx), USHORT(ty)), c.positionInMp2 ? r.mp2.load() : r.mp1.load());
        EXPECT_EQ(0x77u, c.positionInMp2 ? r.mp1.load() : r.mp2.load());
        char hwndLine[64];
        std::snprintf(hwndLine, sizeof hwndLine, "hwnd=%08x pos=%d,%d\n", under, tx, ty);
        EXPECT_EQ(format("map1: old=%d,%d  new=%d,%d\n", px, py, tx, ty)
                + format("map2: old=%d,%d  new=%d,%d\n", 100 + px, 120 + py, tx, ty) + hwndLine,
            out);
        r.hwnd = 0;
        mag.reset();
    }
}

// The same through the ordinary pointer: its click on the magnifier
// arrives as button messages, each passed on with the mapped position.
TEST_F(MagWindowTest, OrdinaryPointerClickPassesThrough)
{
    start(false);
    motion(100, 120);
    flushMessages();
    pattern::received().hwnd = 0;
    hx::DesktopInput::instance().movePointer(110, 140);
    ::testing::internal::CaptureStdout();
    hx::DesktopInput::instance().click(1);
    flushMessages();
    ::testing::internal::GetCapturedStdout();
    pattern::Received& r = pattern::received();
    EXPECT_EQ(under, r.hwnd.load());
    // Window point (10, 20) at 2 times shows the screen at (125 + 5, 145 + 10).
    EXPECT_EQ(MPFROM2SHORT(130, 155), r.mp1.load());
}

TEST_F(MagWindowTest, EscAndEndAsVirtualKeysEndTheTurn)
{
    const struct {
        const char* name;
        USHORT flags;
        USHORT ch;
        USHORT vk;
        bool quits;
    } cases[] = {
        { "Esc down", KC_VIRTUALKEY, 0x1B, VK_ESC, true },
        { "End down", KC_VIRTUALKEY | KC_SCANCODE, 0, VK_END, true },
        { "Esc up", KC_VIRTUALKEY | KC_KEYUP, 0x1B, VK_ESC, false },
        { "Esc as a character only", KC_CHAR, 0x1B, VK_ESC, false },
        { "Home down", KC_VIRTUALKEY, 0, VK_HOME, false },
    };
    start(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WinSendMsg(mag->hwnd, WM_CHAR, MPFROM2SHORT(c.flags, 0), MPFROM2SHORT(c.ch, c.vk));
        EXPECT_EQ(c.quits ? WM_QUIT : 0u, flushMessages());
    }
}

// A copy that fails on the way is reported, and the window still moves.
TEST_F(MagWindowTest, FailedCopyIsReportedAndSurvived)
{
    start(false);
    motion(100, 100);
    flushMessages();
    GpiSetBitmap(mag->scratch.hps, 0);
    ::testing::internal::CaptureStdout();
    motion(150, 110);
    flushMessages();
    std::string out = ::testing::internal::GetCapturedStdout();
    GpiSetBitmap(mag->scratch.hps, mag->scratch.hbm);
    EXPECT_NE(std::string::npos,
        out.find(
            "Error: Lumenar Error in function GpiBitBlt RC=8197/0x2005 in procedure LiteBitmap::BitBltGet Parm=204\n"))
        << out;
    EXPECT_NE(std::string::npos,
        out.find(
            "Error: Lumenar Error in function GpiBitBlt RC=8197/0x2005 in procedure LiteBitmap::BitBltPut Parm=204\n"))
        << out;
    SWP swp = position();
    EXPECT_EQ(150, swp.x);
    EXPECT_EQ(110, swp.y);
}
