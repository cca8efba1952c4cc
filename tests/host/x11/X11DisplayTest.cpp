// The X11 display side on a private X server without a window manager:
// other clients' windows as host windows, scroll commands as wheel clicks,
// moves and raises, the real screen's pixels, our own windows as X windows,
// and a click passed on through them.
#include "tests/host/x11/X11World.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/graphics.h>
#include <halvix/host/Screenshot.h>

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <algorithm>

namespace {

using hx::test::eventually;
using x11test::X11World;

// Drives the host's window calls against a private X server and checks both directions: what X
// clients do must show in the host's window tree, and what the host is asked to do must show on
// the server, in a recorder's log, the root's children or its pixels. X counts rows down from the
// top and the host counts up from the bottom, so the tests convert with the screen height of 600.
// Changes take a while to pass between the two sides, so the checks poll with eventually. The
// server is shared by the tests, and windows of earlier ones may remain, so later tests find
// theirs by place.
hx::test::TemporaryPrefix prefix;

class X11DisplayTest : public testing::Test {
protected:
    // Without a usable X server the tests are skipped with the reason, not failed.
    void SetUp() override
    {
        if (!world().ready())
            GTEST_SKIP() << world().reason();
    }
    static X11World& world() { return X11World::instance(); }
    // A foreign window's bar ("#8" child) of the given direction.
    static HWND bar(HWND window, bool vertical)
    {
        HENUM e = WinBeginEnumWindows(window);
        HWND found = 0;
        while (HWND h = WinGetNextWindow(e)) {
            // Zeroed, so a query that writes nothing compares as an empty name. Longer class names
            // are cut to the buffer and cannot equal the short name of a scroll bar.
            char name[8] = {};
            WinQueryClassName(h, sizeof name, name);
            if (std::string(name) == WC_SCROLLBAR && ((WinQueryWindowULong(h, QWL_STYLE) & SBS_VERT) != 0) == vertical)
                found = h;
        }
        // Reached on every path, as the loop has no early exit; with several matches the last one
        // would be returned.
        WinEndEnumWindows(e);
        return found;
    }
    static POINTL centre(HWND hwnd)
    {
        RECTL r = X11World::hostRect(hwnd);
        return POINTL { (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2 };
    }
};

TEST_F(X11DisplayTest, OtherClientsWindowsAreHostWindowsInTheServersStacking)
{
    auto log = world().startRecorder(100, 100, 200, 150, "3366cc");
    HWND recorder = X11World::foreignWindow("x11:HxRecorder");
    ASSERT_NE(recorder, 0u);
    // Covers X columns 250 to 399 and rows 150 to 299, so it overlaps the recorder's lower right
    // part.
    pid_t logo = world().server().startClient({ "xlogo", "-geometry", "150x150+250+150" });
    HWND xlogo = X11World::foreignWindow("x11:XLogo");
    ASSERT_NE(xlogo, 0u);
    EXPECT_EQ(WinQueryWindow(recorder, QW_PARENT), HWND_DESKTOP);

    // X's top-left (100, 100), 200 x 150, on a screen 600 high.
    RECTL r = X11World::hostRect(recorder);
    EXPECT_EQ(r.xLeft, 100);
    // The bottom edge in X is 100 + 150 = 250, which is 350 from the bottom; the top edge at 100
    // becomes 500.
    EXPECT_EQ(r.yBottom, 600 - 250);
    EXPECT_EQ(r.xRight, 300);
    EXPECT_EQ(r.yTop, 500);

    // X point (280, 200) lies in both windows, so the answer tells which of them is on top.
    POINTL overlap { 280, 600 - 200 };
    EXPECT_TRUE(eventually([&] { return WinWindowFromPoint(HWND_DESKTOP, &overlap, TRUE) == xlogo; }))
        << "the newer window is on top";
    // Another client raises the recorder: the host's stacking follows.
    std::vector<xcb_window_t> children = world().rootChildren();
    ASSERT_FALSE(children.empty());
    std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (xcb_window_t w : children) {
        // Without a window manager the recorder is a direct child of the root and is known by its
        // place. The reply is null when a window has gone meanwhile, and it is ours to free.
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(world().x(), xcb_get_geometry(world().x(), w), nullptr);
        if (g && g->x == 100 && g->y == 100)
            xcb_configure_window(world().x(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        std::free(g);
    }
    // Requests wait in the connection's buffer until flushed; without this the loop below could
    // wait for a raise never sent.
    xcb_flush(world().x());
    EXPECT_TRUE(eventually([&] { return WinWindowFromPoint(HWND_DESKTOP, &overlap, TRUE) == recorder; }));

    // The screen's pixels are the server's.
    hx::ScreenImage screen = hx::captureScreen();
    ASSERT_EQ(screen.width, 800);
    ASSERT_EQ(screen.height, 600);
    // Column 110 is left of the logo, which starts at 250, so the pixel shows the recorder's own
    // colour.
    EXPECT_EQ(screen.at(110, 600 - 110), 0x3366CCu);

    // A client that ends takes its window with it; the handle is no window.
    world().server().stopClient(logo);
    EXPECT_TRUE(eventually([&] { return !WinIsWindow(0, xlogo); }));
    (void)log;
}

TEST_F(X11DisplayTest, WindowsThatTakeNoInputAtAPointArePassedOver)
{
    auto log = world().startRecorder(20, 420, 150, 150, "336699");
    HWND recorder = 0;
    // The middle of the recorder: X (20 + 75, 420 + 75) is (95, 495).
    POINTL inside { 95, 600 - 495 };
    ASSERT_TRUE(eventually([&] {
        recorder = WinWindowFromPoint(HWND_DESKTOP, &inside, TRUE);
        return X11World::hostRect(recorder).xLeft == 20;
    }));
    // Over it: an InputOnly window, and one whose input shape is empty (as
    // a compositor's overlay has it).
    xcb_connection_t* c = world().x();
    xcb_window_t inputOnly = xcb_generate_id(c);
    xcb_window_t overlay = xcb_generate_id(c);
    std::uint32_t overrideRedirect = 1;
    // X demands depth 0 and border 0 for an InputOnly window, else the request fails. The window
    // reaches 10 pixels beyond the recorder on each side.
    xcb_create_window(c, 0, inputOnly, world().root(), 10, 410, 170, 170, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, overlay, world().root(), 0, 400, 200, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // Setting the input shape to no rectangles leaves no point that takes input, while the window
    // stays mapped and keeps its outline.
    xcb_shape_rectangles(
        c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, overlay, 0, 0, 0, nullptr);
    xcb_map_window(c, inputOnly);
    xcb_map_window(c, overlay);
    xcb_flush(c);
    // The overlay is the topmost window of the host there once the host has
    // it; the point still finds the recorder beneath.
    HWND overlayHwnd = 0;
    // Wait until the host knows the overlay. Otherwise the next check could pass just because the
    // host had not heard of it yet.
    ASSERT_TRUE(eventually([&] {
        overlayHwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP);
        RECTL r = X11World::hostRect(overlayHwnd);
        return r.xLeft == 0 && r.yBottom == 0 && r.xRight == 200;
    }));
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &inside, TRUE), recorder);
    // The same window taking input again hides the recorder.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, overlay, 0, 0, XCB_PIXMAP_NONE);
    xcb_flush(c);
    // A shape mask of none takes the empty input shape away, so the whole overlay takes input
    // again.
    EXPECT_TRUE(eventually([&] { return WinWindowFromPoint(HWND_DESKTOP, &inside, TRUE) == overlayHwnd; }));
    xcb_destroy_window(c, overlay);
    xcb_destroy_window(c, inputOnly);
    xcb_flush(c);
    // The server is shared, so wait until the overlay has left the host's tree too, or it could
    // cover the windows of a later test.
    EXPECT_TRUE(eventually([&] { return !WinIsWindow(0, overlayHwnd); }));
    (void)log;
}

TEST_F(X11DisplayTest, ScrollCommandsToTheBarsOwnerAreWheelClicksWhereThePointerIs)
{
    auto log = world().startRecorder(420, 20, 300, 200, "66aa33");
    HWND recorder = X11World::foreignWindow("x11:HxRecorder");
    // The first recorder of the program may still be there: take the one at
    // the new place.
    ASSERT_TRUE(eventually([&] {
        POINTL p { 570, 600 - 120 };
        recorder = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
        return X11World::hostRect(recorder).xLeft == 420;
    }));
    // Pixel rows run from 0 to 599, hence the extra 1: X row 70 is host row 529. In the recorder,
    // placed at (420, 20), that is the point (80, 50) seen in its log.
    hx::displaySide().setPointerPosition(POINTL { 500, 600 - 1 - 70 });
    struct Case {
        bool vertical;
        USHORT command;
        int button;
        int clicks;
    };
    // X reports wheel clicks as buttons: 4 up, 5 down, 6 left, 7 right. A line command is one
    // click and a page command three.
    const Case cases[] = {
        { true, SB_LINEUP, 4, 1 },
        { true, SB_LINEDOWN, 5, 1 },
        { true, SB_PAGEDOWN, 5, 3 },
        { true, SB_PAGEUP, 4, 3 },
        { false, SB_LINELEFT, 6, 1 },
        { false, SB_LINERIGHT, 7, 1 },
        { false, SB_PAGERIGHT, 7, 3 },
        { false, SB_PAGELEFT, 6, 3 },
    };
    // Log lines already checked. The log grows across the cases, so each one looks at its own part
    // only.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        HWND b = bar(recorder, c.vertical);
        ASSERT_NE(b, 0u);
        HWND owner = WinQueryWindow(b, QW_OWNER);
        EXPECT_EQ(owner, recorder);
        USHORT id = WinQueryWindowUShort(b, QWS_ID);
        // Sent as a scroll bar would tell its owner: the bar's id in the first parameter, the
        // command in the upper 16 bits of the second.
        ASSERT_TRUE(
            WinPostMsg(owner, c.vertical ? WM_VSCROLL : WM_HSCROLL, MPARAM(id), MPARAM(ULONG(c.command) << 16)));
        // Each click is a press and a release, so a page command adds six lines. Waiting for that
        // many also keeps the indexing below within the list.
        std::size_t expected = seen + 2 * std::size_t(c.clicks);
        ASSERT_TRUE(eventually([&] { return X11World::lines(log).size() >= expected; }))
            << "command " << c.command << (c.vertical ? " vertical" : " horizontal");
        std::vector<std::string> lines = X11World::lines(log);
        for (std::size_t i = seen; i < expected; i += 2) {
            EXPECT_EQ(lines[i], "press " + std::to_string(c.button) + " 80 50") << "command " << c.command;
            EXPECT_EQ(lines[i + 1], "release " + std::to_string(c.button) + " 80 50") << "command " << c.command;
        }
        seen = expected;
    }
    std::int32_t px, py;
    // The clicks must leave the pointer where it was put; the server reports it in X coordinates.
    world().pointer(&px, &py);
    EXPECT_EQ(px, 500);
    EXPECT_EQ(py, 70);
}

TEST_F(X11DisplayTest, AMoveOrRaiseIsAskedOfTheServerAndAGoneWindowIsRefused)
{
    pid_t logo = world().server().startClient({ "xlogo", "-geometry", "100x100+30+400" });
    HWND xlogo = 0;
    ASSERT_TRUE(eventually([&] {
        POINTL p { 80, 600 - 450 };
        xlogo = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
        char name[32] = {};
        // The place alone is not enough, as another window could be under the point; the class
        // confirms that it is the logo.
        WinQueryClassName(xlogo, sizeof name, name);
        return std::string(name) == "x11:XLogo";
    }));
    RECTL before = X11World::hostRect(xlogo);
    // The same place: nothing moves.
    ASSERT_TRUE(WinSetWindowPos(xlogo, HWND_TOP, before.xLeft, before.yBottom, 0, 0, SWP_MOVE));
    // From X (30, 400) to (100, 440): a lower host position is a larger X row. The zero size is
    // ignored without SWP_SIZE.
    ASSERT_TRUE(WinSetWindowPos(xlogo, HWND_TOP, before.xLeft + 70, before.yBottom - 40, 0, 0, SWP_MOVE));
    EXPECT_TRUE(eventually([&] {
        RECTL now = X11World::hostRect(xlogo);
        return now.xLeft == before.xLeft + 70 && now.yBottom == before.yBottom - 40;
    }));
    RECTL moved = X11World::hostRect(xlogo);
    EXPECT_EQ(moved.xRight - moved.xLeft, before.xRight - before.xLeft) << "a move never resizes";
    world().server().stopClient(logo);
    ASSERT_TRUE(eventually([&] { return !WinIsWindow(0, xlogo); }));
    EXPECT_FALSE(WinSetWindowPos(xlogo, HWND_TOP, 0, 0, 0, 0, SWP_MOVE | SWP_ZORDER));
}

// A window of ours painting one colour.
MRESULT paintedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    RECTL r;
    // Beginning and ending the paint marks the area as painted. Without that WM_PAINT would keep
    // coming and drain would not finish.
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, RGB_COLOR(0xCC3300));
    WinEndPaint(hps);
    return 0;
}

// The tests have no message loop, so painting happens when this is called. It returns as soon as
// the queue is empty and does not wait for more.
void drain()
{
    QMSG q;
    while (WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(0, &q);
}

class OwnWindowTest : public X11DisplayTest {
protected:
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        // The skip in the base class returns from that function alone, so it has to be asked for
        // here before anything is set up.
        if (IsSkipped())
            return;
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "Painted", paintedProc, 0, 0);
    }
    void TearDown() override
    {
        // TearDown runs after a skip as well, and then there is no queue to destroy.
        if (hmq)
            WinDestroyMsgQueue(hmq);
    }
    // The root's child that shows our window, found by its place.
    xcb_window_t shownAt(int x, int y, int w, int h, bool* overrideRedirect)
    {
        for (xcb_window_t c : world().rootChildren()) {
            xcb_connection_t* x11 = world().x();
            auto* g = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, c), nullptr);
            auto* a = xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, c), nullptr);
            // A hidden window keeps its place and size on the server, so it must also be viewable
            // to count as shown. Either reply may be null when the window has gone.
            bool match = g && a && g->x == x && g->y == y && g->width == w && g->height == h
                && a->map_state == XCB_MAP_STATE_VIEWABLE;
            if (match)
                *overrideRedirect = a->override_redirect;
            std::free(g);
            std::free(a);
            if (match)
                return c;
        }
        return 0;
    }
    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(OwnWindowTest, OurTopLevelWindowIsAnUndecoratedXWindowPaintedFromItsSurface)
{
    HWND own
        = WinCreateWindow(HWND_DESKTOP, "Painted", "", WS_VISIBLE, 50, 50, 80, 60, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(own, 0u);
    // Lets the window paint itself, which the pixel check further down relies on.
    drain();
    bool overrideRedirect = false;
    // Host (50, 50) lower left, 60 high: X top-left (50, 600 - 110).
    EXPECT_TRUE(eventually([&] { return shownAt(50, 490, 80, 60, &overrideRedirect) != 0; }));
    EXPECT_TRUE(overrideRedirect);
    EXPECT_TRUE(eventually([&] { return world().rootPixel(60, 500) == 0xCC3300u; }));
    // Only x changes, so the X row stays 490.
    WinSetWindowPos(own, HWND_TOP, 200, 50, 0, 0, SWP_MOVE);
    EXPECT_TRUE(eventually([&] { return shownAt(200, 490, 80, 60, &overrideRedirect) != 0; }));
    WinShowWindow(own, FALSE);
    // Hiding has to unmap the X window; the wait ends when nothing viewable is left at the place.
    EXPECT_TRUE(eventually([&] { return shownAt(200, 490, 80, 60, &overrideRedirect) == 0; }));
    WinDestroyWindow(own);
}

TEST_F(OwnWindowTest, AButtonDownAndUpPassedOnAreOneClickThroughOurWindowAndThePointerComesBack)
{
    auto log = world().startRecorder(450, 300, 200, 150, "aa3366");
    HWND recorder = 0;
    ASSERT_TRUE(eventually([&] {
        POINTL p { 550, 600 - 375 };
        recorder = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
        return X11World::hostRect(recorder).xLeft == 450;
    }));
    // Our window covers the recorder, as the magnifier would.
    HWND lens = WinCreateWindow(
        HWND_DESKTOP, "Painted", "", WS_VISIBLE, 440, 140, 220, 170, 0, HWND_TOP, 0, nullptr, nullptr);
    drain();
    bool overrideRedirect = false;
    ASSERT_TRUE(eventually([&] { return shownAt(440, 290, 220, 170, &overrideRedirect) != 0; }));
    hx::displaySide().setPointerPosition(POINTL { 20, 580 });

    const MPARAM at = MPFROM2SHORT(30, 40);
    // Five messages but a single click: the down and up give the press and release, and the other
    // three must add nothing.
    for (ULONG msg : { WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK, WM_SINGLESELECT, WM_BUTTON1DBLCLK })
        WinSendMsg(recorder, msg, at, 0);
    // A wheel click afterwards marks the end of what the clicks sent.
    WinDestroyWindow(lens);
    // Row 320 and column 470 are (20, 20) in the recorder, a point unlike that of the click. Being
    // logged last, the wheel lines show that nothing else was sent before them.
    hx::displaySide().setPointerPosition(POINTL { 470, 600 - 1 - 320 });
    WinSendMsg(recorder, WM_VSCROLL, MPARAM(FID_VERTSCROLL), MPARAM(ULONG(SB_LINEUP) << 16));
    hx::displaySide().setPointerPosition(POINTL { 20, 580 });
    ASSERT_TRUE(eventually([&] { return X11World::lines(log).size() >= 4; }));
    // Window point (30, 40) from the bottom of 150 rows is X row 109.
    EXPECT_EQ(X11World::lines(log),
        (std::vector<std::string> { "press 1 30 109", "release 1 30 109", "press 4 20 20", "release 4 20 20" }));
    std::int32_t px, py;
    world().pointer(&px, &py);
    EXPECT_EQ(px, 20);
    // Host row 580 is X row 600 - 1 - 580 = 19, where the pointer was put last.
    EXPECT_EQ(py, 19);
}

} // namespace
