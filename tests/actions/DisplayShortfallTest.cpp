// The actions on a display that cannot serve them fully: the one line that
// says what the display lacks, once per settings load, and then what the
// display allows: a window it cannot move refused at the grab, a move it
// rejects refused after the grab, a magnifier without the screen's pixels
// failing as its reads of the screen do.
#include "tests/host/samples/TestPrefix.h"

#include "actions/DisplayShortfall.h"
#include "actions/MagWindow.h"
#include "actions/MoverWindow.h"
#include "tests/actions/MoverRig.h"
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "settings/BesideSettings.h"
#include "settings/Settings.h"

#include <halvix/host/Beeps.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/ForeignWindow.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The comma drops whatever install gives back, so this is true once static initialization is
// through. The install thus runs before main and before any test body, and SetUp asserts the flag.
const bool prefixReady = (testprefix::install(), true);

using Can = hx::DisplaySide::Capabilities;

// A display of 800 x 600 that can do what the test says, with the ordinary
// pointer where the test puts it.
class FakeDisplay final : public hx::DisplaySide {
public:
    explicit FakeDisplay(Can can)
        : m_can(can)
    {
    }
    std::string name() const override { return "fake"; }
    Capabilities capabilities() const override { return m_can; }
    SIZEL screenSize() const override { return SIZEL { 800, 600 }; }
    POINTL pointerPosition() const override { return m_pointer; }
    // The pointer is stored and handed back whatever m_can says of it: the capabilities are only
    // what the display claims, and this class does not enforce them.
    void setPointerPosition(POINTL p) override { m_pointer = p; }
    ULONG pointerButtons() const override { return 0; }

private:
    Can m_can;
    POINTL m_pointer { 0, 0 };
};

// Another client's window on it; a granted move is reported back at once,
// as a display reports where the window went.
class FakeWindowOps final : public hx::ForeignWindowOps {
public:
    bool takesPointerAt(HWND, POINTL) override { return true; }
    bool scroll(HWND, hx::WheelAxis, int) override { return true; }
    bool click(HWND, POINTL, int) override { return true; }
    // Records the request before it looks at grants, so a rejected move still counts in places.
    // That is how a test tells a move that was tried and refused from one never asked for.
    bool place(HWND hwnd, LONG x, LONG y, ULONG flags) override
    {
        places.push_back(POINTL { x, y });
        if (!grants)
            return false;
        // The request carries no size, so the new rectangle is built from the present one. A
        // window of 200 x 200 placed at (110, 45) is reported as { 110, 45, 310, 245 }.
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        if (flags & SWP_MOVE)
            hx::updateForeignWindow(hwnd, RECTL { x, y, x + swp.cx, y + swp.cy }, true);
        return true;
    }
    bool movable(HWND) const override { return canMove; }

    bool grants = true;
    bool canMove = true;
    std::vector<POINTL> places;
};

// Exit predicate for the death test. A child that exits with 0 does not pass, nor does one killed
// by a signal, since only a normal exit with a nonzero status counts.
bool failed(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// Starts from the default Can, which the tables use as the display that lacks nothing, and lets
// the change take single abilities away. The parameter is a plain function pointer, so the lambdas
// in the tables must not capture.
Can with(void (*change)(Can&))
{
    Can can;
    change(can);
    return can;
}

// The name and the capabilities go in as arguments, so no display is installed here. An empty line
// means that the action is served; a shortfall that does not concern the action must leave it
// empty too.
TEST(DisplayShortfallLine, NamesTheDisplayAndWhatTheActionMisses)
{
    struct Row {
        const char* name;
        int func;
        Can can;
        std::string line;
    };
    const Row rows[] = {
        { "everything, scrolling", Settings::FuncScroll, Can {}, "" },
        { "everything, magnifier", Settings::FuncMagnifier, Can {}, "" },
        { "everything, moving", Settings::FuncMoveWindows, Can {}, "" },
        { "pointer on request is enough", Settings::FuncScroll,
            with([](Can& c) { c.pointerPosition = Can::PointerPosition::OnRequest; }), "" },
        { "no pointer, scrolling", Settings::FuncNone,
            with([](Can& c) { c.pointerPosition = Can::PointerPosition::Never; }),
            "velmar: the fake display does not tell where the pointer is here; the window under it cannot be "
            "scrolled" },
        { "no geometry, moving", Settings::FuncMoveWindows, with([](Can& c) {
             // Both abilities are gone, yet the line speaks of the geometry alone. The sentence
             // about moving belongs to a display that has geometry, as in the next row.
             c.listsWindows = false;
             c.movesWindows = false;
         }),
            "velmar: the fake display has no window geometry here; windows cannot be moved" },
        { "no moves, moving", Settings::FuncMoveWindows, with([](Can& c) { c.movesWindows = false; }),
            "velmar: the fake display cannot move other clients' windows here; windows cannot be moved" },
        { "no geometry, scrolling is served", Settings::FuncScroll, with([](Can& c) { c.listsWindows = false; }), "" },
        { "no pixels nor overlay, magnifier", Settings::FuncMagnifier, with([](Can& c) {
             // Two separate shortfalls of one action share a line, joined by "and", with the
             // consequence said once at the end.
             c.readsScreen = false;
             c.placesOwnWindows = false;
         }),
            "velmar: the fake display gives no pixels of the screen and cannot place our own windows here; the "
            "magnifier cannot be shown" },
        { "no buttons, magnifier", Settings::FuncMagnifier, with([](Can& c) { c.buttonsHeld = false; }),
            "velmar: the fake display does not tell which buttons are held here; clicks through the magnifier are "
            "passed on at once" },
        { "no pixels, moving is served", Settings::FuncMoveWindows, with([](Can& c) { c.readsScreen = false; }), "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(DisplayShortfall::line(row.func, "fake", row.can), row.line) << row.name;
}

class DisplayShortfallTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        LiteWindowResources::threadInit(false);
    }
    void TearDown() override
    {
        // The rig goes first: its destructor detaches the mover from the device and destroys it
        // while the foreign window and the fake display are still there.
        rig.reset();
        if (window)
            WinDestroyWindow(window);
        hx::setDisplaySide(nullptr);
        g_settings.moveRaise = 0;
    }

    // The reference is taken before the pointer is moved away and stays good because the object
    // itself does not move. It must not be used once TearDown has replaced the display.
    FakeDisplay& install(Can can)
    {
        auto made = std::make_unique<FakeDisplay>(can);
        FakeDisplay& display = *made;
        hx::setDisplaySide(std::move(made));
        return display;
    }
    std::unique_ptr<MoverRig> rig;
    HWND window = 0;
};

// Stderr is captured anew for each load, so every comparison covers the output of that load alone.
TEST_F(DisplayShortfallTest, TheLineIsSaidOncePerSettingsLoad)
{
    install(with([](Can& c) {
        c.listsWindows = false;
        c.movesWindows = false;
    }));
    // The newline belongs to the expected text here because sayOnce ends the line, while the
    // strings of DisplayShortfall::line have none.
    const std::string line = "velmar: the fake display has no window geometry here; windows cannot be moved\n";
    testing::internal::CaptureStderr();
    DisplayShortfall::sayOnce(Settings::FuncMoveWindows);
    DisplayShortfall::sayOnce(Settings::FuncMoveWindows);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line) << "two turns of one load";
    BesideSettings::load();
    testing::internal::CaptureStderr();
    DisplayShortfall::sayOnce(Settings::FuncMoveWindows);
    DisplayShortfall::sayOnce(Settings::FuncMoveWindows);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line) << "a new load says it again";
    // This load comes first so that the silence below means something: without it, nothing might
    // be printed merely because the line had already been said.
    BesideSettings::load();
    testing::internal::CaptureStderr();
    DisplayShortfall::sayOnce(Settings::FuncScroll);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "scrolling is served";
}

// Each row clicks once and then moves the device twice. The beeps show whether the grab or the
// move was refused, and the recorded places show how often the display was asked to move the
// window.
TEST_F(DisplayShortfallTest, AWindowTheDisplayCannotMoveIsRefusedAtTheGrabAndARejectedMoveAfterIt)
{
    struct Row {
        const char* name;
        Can can;
        RECTL place;
        bool movable;
        bool grants;
        std::vector<hx::Beep> grabBeeps;
        std::vector<hx::Beep> moveBeeps;
        // Requests for each motion event while the display grants them, but the total when it
        // rejects. A granted row with 1 expects two requests from two moves; the rejecting row
        // expects one, as the second move finds nothing held.
        std::size_t places;
    };
    const std::vector<hx::Beep> taken { { 1000, 20 } };
    const std::vector<hx::Beep> refused { { 1000, 100 } };
    const RECTL small { 100, 50, 300, 250 };
    const Row rows[] = {
        { "movable", Can {}, small, true, true, taken, {}, 1 },
        { "the display says this one cannot move", Can {}, small, false, true, refused, {}, 0 },
        { "the display moves none", with([](Can& c) { c.movesWindows = false; }), small, true, true, refused, {}, 0 },
        { "the whole screen where there is no geometry", with([](Can& c) {
             c.listsWindows = false;
             c.movesWindows = false;
         }),
            RECTL { 0, 0, 800, 600 }, false, true, refused, {}, 0 },
        { "the display rejects the move", Can {}, small, true, false, taken, refused, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDisplay& display = install(row.can);
        auto ops = std::make_shared<FakeWindowOps>();
        ops->canMove = row.movable;
        ops->grants = row.grants;
        window = hx::createForeignWindow("test:Other", ops, row.place, true);
        ASSERT_NE(window, 0u);
        rig = std::make_unique<MoverRig>();
        // Inside both rectangles of the table, the small one from (100, 50) to (300, 250) and the
        // whole screen, so every row's click lands on its window.
        display.setPointerPosition(POINTL { 150, 100 });
        rig->click();
        EXPECT_EQ(hx::recentBeeps(), row.grabBeeps);
        // The expected beep doubles as the expected outcome: a row that beeps as taken must hold
        // the window, and a refused one must hold nothing.
        EXPECT_EQ(rig->mover->grabbed, row.grabBeeps == taken ? window : 0u);
        // Drops the beep of the grab, so that what is compared next comes from the moves alone.
        hx::clearBeeps();
        rig->moves(10, -5);
        rig->moves(10, -5);
        EXPECT_EQ(hx::recentBeeps(), row.moveBeeps);
        EXPECT_EQ(rig->mover->grabbed, row.grants && row.grabBeeps == taken ? window : 0u);
        ASSERT_EQ(ops->places.size(), row.grants ? 2 * row.places : row.places)
            << "a rejected move lets go of the window";
        // Refused grabs leave the list empty. Otherwise the small window's corner goes from (100,
        // 50) to (110, 45), in the rejecting row too, as the request is recorded before it is
        // turned down.
        if (!ops->places.empty()) {
            EXPECT_EQ(ops->places[0].x, row.place.xLeft + 10) << "the first move goes by the device's delta";
            EXPECT_EQ(ops->places[0].y, row.place.yBottom - 5);
        }
        // Called by hand because the next row installs a display, a window and a rig of its own.
        TearDown();
    }
}

TEST_F(DisplayShortfallTest, AMagnifierTheDisplayCannotServeFailsWithItsFatalReportAfterTheLine)
{
    // In this style the child runs the test program afresh up to the death test instead of going
    // on from a bare fork, which matters when the parent may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        Can can;
        const char* output;
    };
    // The leading ^ ties the pattern to the start of the child's stderr, so the shortfall line
    // must come first and the fatal report right after it. The return code is one number written
    // twice: 0x1056 is 4182.
    const Row rows[] = {
        { "no pixels: the desktop's presentation space is refused", with([](Can& c) { c.readsScreen = false; }),
            "^velmar: the fake display gives no pixels of the screen here; the magnifier cannot be shown\n"
            "Error: Lumenar Error in function WinGetPS Desktop RC=4182/0x1056 in procedure MagWindow::wndProc" },
        { "no overlay: our top-level window cannot be made", with([](Can& c) { c.placesOwnWindows = false; }),
            "^velmar: the fake display cannot place our own windows here; the magnifier cannot be shown\n"
            "Error: Lumenar Error in function WinCreateStdWindow RC=4182/0x1056 in procedure "
            "LiteWindow::windowInit" },
    };
    for (const Row& row : rows) {
        auto magnifier = [this, &row] {
            install(row.can);
            DisplayShortfall::sayOnce(Settings::FuncMagnifier);
            static const char* const argv[] = { "velmar", nullptr };
            SecondMouse mouse(argv);
            // A global pointing at a local is good enough here, as std::exit ends the child
            // without unwinding this frame.
            secondMouse = &mouse;
            MagWindow mag;
            flushMessages();
            // Reached only if the magnifier came up after all. Exit status 0 then makes the
            // predicate false, and the text in the output tells why the test failed.
            std::fprintf(stderr, "the magnifier went on\n");
            std::exit(0);
        };
        EXPECT_EXIT(magnifier(), failed, row.output) << row.name;
    }
}

} // namespace
