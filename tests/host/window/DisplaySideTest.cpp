// The window core on a display side of its own: other clients' windows as
// host windows, their moves as requests to the display, the host's own
// top-level windows and the screen's pixels from the display, the
// display's loss as a shutdown, and the choice of the backend.
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/graphics.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/WarningText.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

namespace {

// Drives the window core against an in-memory display and checks the traffic in both directions.
// The fixture hands a FakeDisplay to hx::setDisplaySide before a test's first Win call and keeps a
// raw pointer to it, so that a test can read the recorded placements, changes and paints
// afterwards. Foreign windows are created with a FakeOps, whose place call ends in that same
// record. The two backend tests need no fake: they write system.ini, set HALVIX_DISPLAY and watch
// which backend is chosen, and they leave behind an ini without a display section and the variable
// unset.
const bool prefixReady = wintest::install();

// A screen of 400 x 300 whose every pixel tells its place, and a record of
// what the window core asked of it.
class FakeDisplay final : public hx::DisplaySide {
public:
    // The flags are those the core passes on, which can be fewer than the caller of
    // WinSetWindowPos gave.
    struct Placement {
        HWND hwnd;
        LONG x, y;
        ULONG flags;
    };

    std::string name() const override { return "fake"; }
    SIZEL screenSize() const override { return SIZEL { 400, 300 }; }
    // Fills the buffer row by row from yBottom upwards, with no padding and with the right and top
    // edges left out. The area { 37, 91, 57, 101 } gives 20 x 10 = 200 pixels, the first being
    // pixelAt(37, 91). Nothing is clipped, so the caller's buffer must hold the whole area.
    bool readScreen(const RECTL& area, std::uint32_t* pixels) const override
    {
        for (LONG y = area.yBottom; y < area.yTop; ++y)
            for (LONG x = area.xLeft; x < area.xRight; ++x)
                *pixels++ = pixelAt(x, y);
        return true;
    }
    // The column sits in the low 12 bits and the row above them, so two places never share a value
    // while x is below 4096. (37, 91) gives 91 * 4096 + 37 = 0x5B025; the farthest corner (399,
    // 299) gives 0x12B18F, which leaves the top byte zero.
    static std::uint32_t pixelAt(LONG x, LONG y) { return std::uint32_t(y) << 12 | std::uint32_t(x); }
    POINTL pointerPosition() const override { return POINTL { 10, 10 }; }
    void setPointerPosition(POINTL) override { }
    ULONG pointerButtons() const override { return 0; }
    // Called by FakeOps::place, not by the core through DisplaySide. The request is recorded
    // before the handle is looked at, so one for a gone window would leave an entry too, with
    // FALSE as the answer.
    bool placeForeignWindow(HWND hwnd, LONG x, LONG y, ULONG flags)
    {
        std::lock_guard<std::mutex> guard(lock);
        placements.push_back({ hwnd, x, y, flags });
        return WinIsWindow(0, hwnd) != FALSE;
    }
    // Creation, move and destruction all arrive here with nothing but the handle, so a test tells
    // them apart by their number and order.
    void ownWindowChanged(HWND hwnd) override
    {
        std::lock_guard<std::mutex> guard(lock);
        changed.push_back(hwnd);
    }
    void ownWindowPainted(HWND hwnd) override
    {
        std::lock_guard<std::mutex> guard(lock);
        painted.push_back(hwnd);
    }

    // Guards the three vectors below; a test takes it as well before it reads them.
    std::mutex lock;
    std::vector<Placement> placements;
    std::vector<HWND> changed;
    std::vector<HWND> painted;
};

// Serves the class "Own", that is, the host's own windows in these tests; everything gets the
// default treatment.
MRESULT foreignProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The display's operations for its windows: moves go to the fake display.
class FakeOps final : public hx::ForeignWindowOps {
public:
    // Takes a reference to the fixture's pointer, not its value: the fixture builds this object
    // while that pointer is still null, and SetUp fills it in later. A copy would stay null and
    // the first place call would go through it.
    explicit FakeOps(FakeDisplay*& display)
        : m_display(display)
    {
    }
    bool takesPointerAt(HWND, POINTL) override { return true; }
    bool scroll(HWND, hx::WheelAxis, int) override { return false; }
    bool click(HWND, POINTL, int) override { return false; }
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override
    {
        return m_display->placeForeignWindow(hwnd, x, y, flags);
    }

private:
    FakeDisplay*& m_display;
};

class DisplaySideTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        auto made = std::make_unique<FakeDisplay>();
        // Must be read before the move below, which leaves `made` empty.
        display = made.get();
        hx::setDisplaySide(std::move(made));
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
    }
    // Runs even when an assertion in SetUp failed, and then the handles may still be 0. The
    // display is taken away last, so that the end of the queue still finds it in place.
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        hx::setDisplaySide(nullptr);
    }
    static std::string className(HWND hwnd)
    {
        // Zeroed first, so a query that writes nothing yields an empty string.
        char buf[64] = {};
        WinQueryClassName(hwnd, sizeof buf, buf);
        return buf;
    }

    FakeDisplay* display = nullptr;
    std::shared_ptr<FakeOps> foreignOps = std::make_shared<FakeOps>(display);
    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(DisplaySideTest, ForeignWindowsAreDesktopChildrenInTheDisplaysStacking)
{
    HWND a = hx::createForeignWindow("x11:XTerm", foreignOps, RECTL { 0, 0, 200, 200 }, true);
    HWND b = hx::createForeignWindow("x11:XLogo", foreignOps, RECTL { 100, 100, 300, 250 }, true);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(hx::isForeignWindow(a));
    EXPECT_EQ(className(a), "x11:XTerm");
    EXPECT_EQ(className(b), "x11:XLogo");
    EXPECT_EQ(WinQueryWindow(a, QW_PARENT), HWND_DESKTOP);

    // Lies in both windows: a covers 0 to 200 each way, b covers 100 to 300 by 100 to 250. Only
    // the stacking decides which of them is found.
    POINTL overlap { 150, 150 };
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &overlap, TRUE), b) << "the newest is on top";
    // The list runs from the top down, so a, the older window, now lies over b.
    hx::restackDesktop({ a, b });
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &overlap, TRUE), a) << "the display's stacking counts";
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), a);

    // The display reports a move and an unmap: the tree follows.
    ASSERT_TRUE(hx::updateForeignWindow(a, RECTL { 250, 0, 300, 50 }, true));
    // The new place of a, 250 to 300 by 0 to 50, no longer holds the point, so b is found although
    // a is still above it.
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &overlap, TRUE), b);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(a, &swp));
    EXPECT_EQ(swp.x, 250);
    // The width comes from the reported edges: 300 - 250.
    EXPECT_EQ(swp.cx, 50);
    // The rectangle is unchanged and only the visible flag drops: b stays a window, but the search
    // for a point passes it by and reaches the desktop.
    ASSERT_TRUE(hx::updateForeignWindow(b, RECTL { 100, 100, 300, 250 }, false));
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &overlap, TRUE), HWND_DESKTOP);
    EXPECT_FALSE(WinIsWindowVisible(b));

    // A vanished window is no window, and its handle is not given again.
    ASSERT_TRUE(WinDestroyWindow(a));
    EXPECT_FALSE(WinIsWindow(0, a));
    EXPECT_FALSE(hx::updateForeignWindow(a, RECTL { 0, 0, 10, 10 }, true));
    HWND c = hx::createForeignWindow("x11:XTerm", foreignOps, RECTL { 0, 0, 10, 10 }, true);
    EXPECT_NE(c, a);
    EXPECT_FALSE(hx::isForeignWindow(HWND_DESKTOP));
    WinDestroyWindow(b);
    WinDestroyWindow(c);
}

TEST_F(DisplaySideTest, MovingAForeignWindowAsksTheDisplayAndChangesNothingHere)
{
    HWND a = hx::createForeignWindow("x11:XLogo", foreignOps, RECTL { 10, 20, 110, 120 }, true);
    ASSERT_TRUE(WinSetWindowPos(a, HWND_TOP, 40, 50, 0, 0, SWP_MOVE | SWP_ZORDER));
    ASSERT_TRUE(WinSetWindowPos(a, HWND_BOTTOM, 60, 70, 0, 0, SWP_MOVE | SWP_ZORDER));
    // A size alone still counts as a request: it reaches the display with no flags left, and the
    // call succeeds.
    ASSERT_TRUE(WinSetWindowPos(a, HWND_TOP, 0, 0, 500, 500, SWP_SIZE));
    {
        // The inner block gives the lock back before the window calls below; a call that came
        // round to placeForeignWindow would lock the same mutex again on this thread, and
        // std::mutex does not allow that.
        std::lock_guard<std::mutex> guard(display->lock);
        ASSERT_EQ(display->placements.size(), 3u);
        EXPECT_EQ(display->placements[0].x, 40);
        EXPECT_EQ(display->placements[0].y, 50);
        EXPECT_EQ(display->placements[0].flags, ULONG(SWP_MOVE | SWP_ZORDER));
        EXPECT_EQ(display->placements[1].flags, ULONG(SWP_MOVE)) << "only HWND_TOP raises";
        EXPECT_EQ(display->placements[2].flags, 0u) << "a foreign window is not resized";
    }
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(a, &swp));
    // Three requests were granted, yet the place is still the one given at creation, because
    // nobody called updateForeignWindow.
    EXPECT_EQ(swp.x, 10) << "the place is the display's to report";
    EXPECT_EQ(swp.y, 20);
    WinDestroyWindow(a);
    EXPECT_FALSE(WinSetWindowPos(a, HWND_TOP, 1, 1, 0, 0, SWP_MOVE)) << "a gone window cannot be moved";
}

TEST_F(DisplaySideTest, TheDisplayHearsOfOurTopLevelWindowsButNotOfChildrenOrForeignOnes)
{
    ASSERT_TRUE(WinRegisterClass(hab, "Own", foreignProc, 0, 0));
    HWND own = WinCreateWindow(HWND_DESKTOP, "Own", "", WS_VISIBLE, 5, 5, 50, 50, 0, HWND_TOP, 0, nullptr, nullptr);
    HWND child = WinCreateWindow(own, "Own", "", WS_VISIBLE, 1, 1, 10, 10, 0, HWND_TOP, 0, nullptr, nullptr);
    HWND foreign = hx::createForeignWindow("x11:Other", foreignOps, RECTL { 0, 0, 10, 10 }, true);
    WinSetWindowPos(own, HWND_TOP, 7, 7, 0, 0, SWP_MOVE);
    WinSetWindowPos(child, HWND_TOP, 2, 2, 0, 0, SWP_MOVE);
    // Nothing is drawn; getting and releasing the child's presentation space is enough for one
    // paint report, and it names the parent.
    HPS hps = WinGetPS(child);
    ASSERT_NE(hps, 0u);
    WinReleasePS(hps);
    WinDestroyWindow(foreign);
    WinDestroyWindow(own);
    // Locked only after the last window call, since those calls report to the display and take
    // this lock themselves.
    std::lock_guard<std::mutex> guard(display->lock);
    // The exact list also shows what is absent: creating and moving the child, its end with its
    // parent, and the foreign window's whole life add no entry.
    EXPECT_EQ(display->changed, (std::vector<HWND> { own, own, own })) << "created, moved, destroyed";
    EXPECT_EQ(display->painted, (std::vector<HWND> { own })) << "a child's paint shows in its top-level window";
}

TEST_F(DisplaySideTest, TheDesktopsPixelsComeFromTheDisplay)
{
    HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
    SIZEL size { 0, 0 };
    HPS memory = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    BITMAPINFOHEADER2 header {};
    header.cbFix = 64;
    header.cx = 20;
    header.cy = 10;
    header.cPlanes = 1;
    // With 32 bits a pixel has room for the whole value of pixelAt, so the comparison below can be
    // exact.
    header.cBitCount = 32;
    HBITMAP bitmap = GpiCreateBitmap(memory, &header, 0, nullptr, nullptr);
    GpiSetBitmap(memory, bitmap);
    HPS desk = WinGetPS(HWND_DESKTOP);
    // Target lower left, target upper right, source lower left. Three points mean a copy without
    // scaling, so the 20 x 10 target takes the screen's columns 37 to 56 and rows 91 to 100. The
    // odd start would expose swapped axes or a lost offset.
    const POINTL points[3] = { { 0, 0 }, { 20, 10 }, { 37, 91 } };
    ASSERT_EQ(GpiBitBlt(memory, desk, 3, points, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    hx::ScreenImage image;
    ASSERT_TRUE(hx::capturePresentationSpace(memory, image));
    // Row 0 is the bottom row, in the captured image as on the screen, so both coordinates simply
    // add.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(image.at(x, y), FakeDisplay::pixelAt(37 + x, 91 + y)) << x << "," << y;
    hx::ScreenImage screen = hx::captureScreen();
    EXPECT_EQ(screen.width, 400);
    EXPECT_EQ(screen.at(399, 299), FakeDisplay::pixelAt(399, 299));
    WinReleasePS(desk);
    // A bitmap still selected into a presentation space cannot be deleted, so it is taken out
    // first; the space then goes before its device context.
    GpiSetBitmap(memory, 0);
    GpiDeleteBitmap(bitmap);
    GpiDestroyPS(memory);
    DevCloseDC(hdc);
}

TEST_F(DisplaySideTest, TheLossOfTheDisplayIsASystemShutdown)
{
    hx::requestSystemShutdown();
    QMSG msg;
    bool quit = false;
    // WinPeekMsg returns TRUE for WM_QUIT too, unlike WinGetMsg, so the loop must look at the
    // message itself. It ends when the queue is empty and never waits.
    while (WinPeekMsg(hab, &msg, 0, 0, 0, PM_REMOVE))
        quit = quit || msg.msg == WM_QUIT;
    EXPECT_TRUE(quit);
}

// A backend factory that fails: no display, and the reason in `error`. The exit test below expects
// this very text after the program's name.
std::unique_ptr<hx::DisplaySide> unreachable(std::string& error)
{
    error = "cannot open the X display \":99\": no such server";
    return nullptr;
}

TEST(DisplayBackendChoice, EnvironmentWinsOverSystemIniAndAFailingBackendEndsTheProcess)
{
    // In this style the child process starts the program anew and runs this test from its top, so
    // the lines before EXPECT_EXIT happen in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::unsetenv("HALVIX_DISPLAY");
    EXPECT_EQ(hx::configuredDisplayBackend(), "embedded");
    const std::filesystem::path ini = wintest::root() / "system.ini";
    std::ofstream(ini, std::ios::app) << "[Display]\nBackend=x11\n";
    hx::Prefix::current().reload();
    EXPECT_EQ(hx::configuredDisplayBackend(), "x11");
    ::setenv("HALVIX_DISPLAY", "test-unreachable", 1);
    EXPECT_EQ(hx::configuredDisplayBackend(), "test-unreachable");
    // The ini names no backend any more, so the name used below can only come from the
    // environment.
    std::ofstream(ini, std::ios::trunc) << "[System]\nScreenWidth=800\nScreenHeight=600\n";
    hx::Prefix::current().reload();
    hx::registerDisplayBackend("test-unreachable", unreachable);
    // The pattern is anchored at both ends: the line with the reason must be all that the process
    // writes to stderr.
    EXPECT_EXIT(hx::startConfiguredDisplay(), testing::ExitedWithCode(1),
        "^" + std::string(hx::programName()) + ": cannot open the X display \":99\": no such server\n$");
    ::unsetenv("HALVIX_DISPLAY");
}

// A backend this build lacks is blamed where its name came from: the
// environment wins over system.ini, so a name from HALVIX_DISPLAY is not
// system.ini's fault.
TEST(DisplayBackendChoice, AnUnknownBackendIsBlamedWhereItsNameCameFrom)
{
    // A null `env` leaves the variable unset, so that the name in system.ini counts. `blamed` is
    // the start of the message after the program's name.
    struct Case {
        const char* env;
        const char* blamed;
    };
    const Case cases[] = {
        { "nowhere-env", ": HALVIX_DISPLAY=nowhere-env is no display backend of this build (embedded, " },
        { nullptr, ": system.ini [Display] Backend=nowhere-ini is not valid; using embedded\n" },
    };
    const std::filesystem::path ini = wintest::root() / "system.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blamed);
        // The bad name stands in the ini in both cases; in the first, the variable must hide it.
        std::ofstream(ini, std::ios::trunc) << "[System]\nScreenWidth=800\nScreenHeight=600\n"
                                            << "[Display]\nBackend=nowhere-ini\n";
        hx::Prefix::current().reload();
        if (c.env)
            ::setenv("HALVIX_DISPLAY", c.env, 1);
        testing::internal::CaptureStderr();
        // Returns for an unknown name, whereas a known backend that fails ends the process, as the
        // test above shows.
        hx::startConfiguredDisplay();
        std::string const err = testing::internal::GetCapturedStderr();
        ::unsetenv("HALVIX_DISPLAY");
        // rfind with position 0 matches only at the start, so this is a test for a prefix.
        EXPECT_EQ(err.rfind(hx::programName() + std::string(c.blamed), 0), 0u) << err;
        // The first line break must be the last character. Empty output would pass here, as both
        // sides wrap to npos, but the prefix check above rejects it.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
    std::ofstream(ini, std::ios::trunc) << "[System]\nScreenWidth=800\nScreenHeight=600\n";
    hx::Prefix::current().reload();
}

} // namespace
