// The Wayland display side on a private headless sway: the screen and its
// pixels, wheel clicks through our virtual pointer with Wayland's signs,
// our own windows as overlay surfaces (hidden by a transparent picture), a
// click passed on through them, and the ordinary pointer found by a probe.
#include "host/wayland/WaylandDisplay.h"
#include "tests/host/wayland/WaylandWorld.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/graphics.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using hx::test::eventually;
using wltest::WaylandWorld;
using Axis = hx::DisplaySide::WheelAxis;

// Constructed during static initialisation, before the first SetUp builds the shared world, so it
// is also destroyed after that world.
hx::test::TemporaryPrefix prefix;

constexpr int W = WaylandWorld::Width;
constexpr int H = WaylandWorld::Height;

// All tests share one sway and one installed display side. Nothing here stops a recorder when its
// test ends, so each test puts its recorder on a rectangle that no other test uses.
class WaylandDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns before hab and hmq are set. TearDown still runs then, which is why it
        // checks hmq.
        if (!world().ready())
            GTEST_SKIP() << world().reason();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "Painted", paintedProc, 0, 0);
    }
    void TearDown() override
    {
        if (hmq)
            WinDestroyMsgQueue(hmq);
    }
    static WaylandWorld& world() { return WaylandWorld::instance(); }
    static hx::wayland::WaylandDisplay& display()
    {
        // The reference cast throws std::bad_cast if another kind of display side is installed, so
        // call this only after ready() has been checked.
        return dynamic_cast<hx::wayland::WaylandDisplay&>(hx::displaySide());
    }
    // The colour of one layout pixel, read by the display side.
    static std::uint32_t pixel(int x, int y)
    {
        // Starts as a value that none of the tests expects. The result of readScreen is not looked
        // at, so a read that writes nothing shows up as a wrong colour.
        std::uint32_t p = 0xFFFFFFFF;
        POINTL h = WaylandWorld::host(x, y);
        display().readScreen(RECTL { h.x, h.y, h.x + 1, h.y + 1 }, &p);
        return p;
    }
    // The recorder's lines of one kind.
    static std::vector<std::string> linesOf(const std::filesystem::path& log, const std::string& kind)
    {
        std::vector<std::string> out;
        // The space after the kind makes this a whole-word match. A line without fields, such as
        // "leave", has no space and is not found this way.
        for (const std::string& line : WaylandWorld::lines(log))
            if (line.rfind(kind + " ", 0) == 0)
                out.push_back(line);
        return out;
    }
    static MRESULT paintedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        if (msg != WM_PAINT)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, 0, &r);
        WinFillRect(hps, &r, RGB_COLOR(0xCC3300));
        WinEndPaint(hps);
        return 0;
    }
    // Painting happens only when this thread dispatches its messages, so a test calls this after
    // creating or showing a window and before it waits for pixels. It returns as soon as the queue
    // is empty.
    static void drain()
    {
        QMSG q;
        while (WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE))
            WinDispatchMsg(0, &q);
    }
    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(WaylandDisplayTest, TheScreenIsTheOutputsLayoutAndItsPixelsComeByScreencopyBottomRowFirst)
{
    EXPECT_EQ(display().screenSize().cx, W);
    EXPECT_EQ(display().screenSize().cy, H);
    world().startRecorder(100, 100, 200, 150, "3366cc");
    // Rows 90 to 109 of the layout: ten above the recorder, ten of it.
    POINTL low = WaylandWorld::host(150, 109);
    std::vector<std::uint32_t> area(20 * 20);
    // The recorder may not have drawn yet, so the read is repeated. Element 0 is the lower left
    // pixel, layout (150, 109), which lies inside the recorder.
    ASSERT_TRUE(eventually([&] {
        return display().readScreen(RECTL { low.x, low.y, low.x + 20, low.y + 20 }, area.data())
            && area.front() == 0x3366CCu;
    }));
    // Layout row 109 is host y 768 - 1 - 109 = 658, the first row of the array. Row 9 is layout
    // row 100, the recorder's top edge, and row 10 is layout row 99, just above it.
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 20; ++col)
            EXPECT_EQ(area[std::size_t(row) * 20 + col] == 0x3366CCu, row < 10) << "host row " << row << " col " << col;
}

TEST_F(WaylandDisplayTest, WheelClicksGoToTheWindowUnderTheCursorWithWaylandsSignsAndNoMotion)
{
    auto log = world().startRecorder(400, 300, 200, 150, "66aa33");
    POINTL centre = WaylandWorld::host(500, 375);
    // The cursor is put there before the wheel is used, so that wheelAt at the same point has no
    // reason to move it. The motion count at the end relies on this.
    display().setPointerPosition(centre);
    ASSERT_TRUE(eventually([&] { return !linesOf(log, "enter").empty(); }));
    struct Case {
        Axis axis;
        int clicks;
        std::vector<std::string> expected;
    };
    // The point (500, 375) less the recorder's corner (400, 300) gives surface position (100, 75).
    const std::string at = " 100 75";
    // A positive vertical click arrives negative, while horizontal clicks keep their sign. The
    // recorder writes one axis line per pointer frame, so -2 clicks must come as two lines of 1
    // and not as one line of 2.
    const Case cases[] = {
        { Axis::Vertical, 1, { "axis vertical -1 -15" + at } },
        { Axis::Vertical, -2, { "axis vertical 1 15" + at, "axis vertical 1 15" + at } },
        { Axis::Horizontal, 1, { "axis horizontal 1 15" + at } },
        { Axis::Horizontal, -1, { "axis horizontal -1 -15" + at } },
    };
    std::size_t motions = linesOf(log, "motion").size();
    for (const Case& c : cases) {
        std::size_t before = linesOf(log, "axis").size();
        ASSERT_TRUE(display().wheelAt(centre, c.axis, c.clicks));
        ASSERT_TRUE(eventually([&] { return linesOf(log, "axis").size() >= before + c.expected.size(); }))
            << int(c.axis) << " " << c.clicks;
        std::vector<std::string> got = linesOf(log, "axis");
        // Compares everything logged since this case began, so a surplus line that has arrived by
        // now fails too.
        EXPECT_EQ(std::vector<std::string>(got.begin() + long(before), got.end()), c.expected)
            << int(c.axis) << " " << c.clicks;
    }
    EXPECT_EQ(linesOf(log, "motion").size(), motions) << "the cursor was there already";
}

TEST_F(WaylandDisplayTest, OurWindowIsAnOverlayPaintedFromItsSurfaceAndHiddenByATransparentPicture)
{
    world().startRecorder(600, 100, 300, 200, "aa3366");
    ASSERT_TRUE(eventually([&] { return pixel(700, 150) == 0xAA3366u; }));
    // Host (650, H - 200) lower left, 60 high: layout top-left (650, 140).
    HWND own = WinCreateWindow(
        HWND_DESKTOP, "Painted", "", WS_VISIBLE, 650, H - 200, 80, 60, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(own, 0u);
    drain();
    // The window's opposite corners: 650 + 80 - 1 = 729 across, and host row 568 is layout row 767
    // - 568 = 199. The next two checks look one pixel outside, to the left and below.
    EXPECT_TRUE(eventually([&] { return pixel(650, 140) == 0xCC3300u && pixel(729, 199) == 0xCC3300u; }));
    EXPECT_EQ(pixel(649, 140), 0xAA3366u);
    EXPECT_EQ(pixel(650, 200), 0xAA3366u);
    WinShowWindow(own, FALSE);
    EXPECT_TRUE(eventually([&] { return pixel(690, 170) == 0xAA3366u; })) << "hidden";
    // Without SWP_SIZE the two zeros are ignored and the window stays 80 by 60. It now spans x 750
    // to 829, so 790 is inside it and 690 lies only in the old place.
    WinSetWindowPos(own, HWND_TOP, 750, H - 200, 0, 0, SWP_MOVE | SWP_SHOW);
    drain();
    EXPECT_TRUE(eventually([&] { return pixel(790, 170) == 0xCC3300u; })) << "shown again, moved";
    EXPECT_EQ(pixel(690, 170), 0xAA3366u);
    WinDestroyWindow(own);
    EXPECT_TRUE(eventually([&] { return pixel(790, 170) == 0xAA3366u; })) << "destroyed";
}

TEST_F(WaylandDisplayTest, AClickPassedOnThroughOurWindowLandsOnceBelowAndThePointerComesBack)
{
    auto log = world().startRecorder(100, 450, 200, 150, "3399aa");
    // Our window covers the recorder, as the magnifier would, and has the
    // cursor.
    HWND lens = WinCreateWindow(
        HWND_DESKTOP, "Painted", "", WS_VISIBLE, 90, H - 610, 220, 170, 0, HWND_TOP, 0, nullptr, nullptr);
    drain();
    // The click must not be sent before the overlay is on the screen, or it would reach the
    // recorder directly and prove nothing. The window spans layout x 90 to 309 and y 440 to 609,
    // ten pixels more than the recorder on each side.
    ASSERT_TRUE(eventually([&] { return pixel(150, 500) == 0xCC3300u; }));
    // Differs from the click's point, so that a pointer left behind at the click would be noticed.
    POINTL onLens = WaylandWorld::host(120, 460);
    display().setPointerPosition(onLens);
    ASSERT_TRUE(display().click(WaylandWorld::host(130, 490), 1));
    ASSERT_TRUE(eventually([&] { return linesOf(log, "release").size() >= 1; }));
    // (130, 490) less the recorder's corner (100, 450) is (30, 40). Comparing whole lists also
    // rules out a second press.
    EXPECT_EQ(linesOf(log, "press"), (std::vector<std::string> { "press 1 30 40" }));
    EXPECT_EQ(linesOf(log, "release"), (std::vector<std::string> { "release 1 30 40" }));
    POINTL now = display().pointerPosition();
    EXPECT_EQ(now.x, onLens.x);
    EXPECT_EQ(now.y, onLens.y);
    WinDestroyWindow(lens);
}

TEST_F(WaylandDisplayTest, ThePointerMovedByOthersIsFoundByAProbeAfterAPauseAndTheWheelStillReachesTheWindow)
{
    auto log = world().startRecorder(700, 450, 200, 150, "cc9933");
    // Moves the cursor through sway itself, in layout coordinates, so the display side is not told
    // and its last known position is out of date.
    world().sway().swaymsg({ "seat", "seat0", "cursor", "set", "760", "500" });
    ASSERT_TRUE(eventually([&] { return !linesOf(log, "enter").empty(); }));
    // Longer than the pause after which a query probes.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    POINTL found = display().pointerPosition();
    POINTL expected = WaylandWorld::host(760, 500);
    EXPECT_EQ(found.x, expected.x);
    EXPECT_EQ(found.y, expected.y);
    std::size_t before = linesOf(log, "axis").size();
    display().wheelAt(found, Axis::Vertical, 1);
    EXPECT_TRUE(eventually([&] { return linesOf(log, "axis").size() == before + 1; }))
        << "the focus came back to the window after the probe";
    // Queried again at once: the known position stands, no second probe.
    std::size_t enters = linesOf(log, "enter").size();
    // A probe takes the pointer focus from the recorder and gives it back, which would log another
    // enter line. An unchanged count therefore stands for no probe.
    display().pointerPosition();
    EXPECT_EQ(linesOf(log, "enter").size(), enters);
}

} // namespace
