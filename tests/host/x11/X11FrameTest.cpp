// A floating window under each kind of window manager, moved by
// WinSetWindowPos: the outer corner of its frame, as the server has it
// (the root's child that holds it, border included), lands exactly on the
// point asked for, WinQueryWindowPos reports that corner and the frame's
// size, and a second move from there goes by its own delta. And the frame a
// manager announces in _NET_FRAME_EXTENTS without a frame window of its own
// is the window's, as it changes. The first row is the one the sanitizer
// run takes.
#include "tests/host/x11/X11World.h"
#include "tests/support/TableRows.h"
#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using hx::test::eventually;
using hx::test::WindowManager;
using x11test::X11World;

hx::test::TemporaryPrefix prefix;

// i3 floats the class HxFloating, the others (and i3) float dialogs;
// openbox and twm frame the window, i3 puts it in a frame with a title,
// dwm gives the window itself a border.
const WindowManager kManagers[]
    = { WindowManager::I3, WindowManager::None, WindowManager::Openbox, WindowManager::Dwm, WindowManager::Twm };

// A rectangle in the host's coordinates (lower-left corner, y up).
struct Place {
    LONG x, y, cx, cy;
    bool operator==(const Place&) const = default;
};

std::string shown(const Place& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.cx) + "x" + std::to_string(p.cy);
}

class X11FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!world().ready())
            GTEST_SKIP() << world().reason();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    void TearDown() override
    {
        stopAll();
        if (hmq)
            WinDestroyMsgQueue(hmq);
    }
    static X11World& world() { return X11World::instance(); }

    bool startManager(WindowManager wm)
    {
        if (wm == WindowManager::None)
            return true;
        pid_t pid = world().server().startWindowManager(wm);
        if (pid > 0)
            m_pids.push_back(pid);
        return pid > 0;
    }
    // A recorder dialog of the class HxFloating at the X place, with an X
    // border of its own of that width.
    pid_t startFloating(int x, int y, int w, int h, int border = 0)
    {
        std::filesystem::path log = m_logs.path() / ("floating" + std::to_string(++m_count) + ".log");
        pid_t pid = world().server().startClient({ HX_RECORDER, std::to_string(x), std::to_string(y), std::to_string(w),
            std::to_string(h), "3366cc", log.string(), "HxFloating", "dialog", "border=" + std::to_string(border) });
        if (pid > 0)
            m_pids.push_back(pid);
        return pid;
    }
    // Stops one client and waits until the host has let its window go.
    void stopClient(pid_t pid)
    {
        world().server().stopClient(pid);
        m_pids.erase(std::remove(m_pids.begin(), m_pids.end(), pid), m_pids.end());
        waitUntilGone();
    }
    // Stops what the row started, newest first, and waits until the host
    // has no window of theirs left.
    void stopAll()
    {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
            world().server().stopClient(*it);
        m_pids.clear();
        waitUntilGone();
    }
    static void waitUntilGone()
    {
        eventually([] { return !X11World::hostHasWindowOf("x11:Hx"); });
    }
    xcb_window_t client() { return world().windowOfClass("HxFloating"); }
    // The outer rectangle (border included) of a window, in the host's
    // coordinates: of the root's child that holds it when `top`.
    Place onScreen(xcb_window_t window, bool top)
    {
        xcb_connection_t* c = world().x();
        for (bool up = top; up;) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            up = tree && tree->parent != world().root();
            if (up)
                window = tree->parent;
            std::free(tree);
        }
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto* at
            = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, world().root(), 0, 0), nullptr);
        Place p {};
        if (g && at) {
            LONG w = g->width + 2 * g->border_width, h = g->height + 2 * g->border_width;
            // The origin is inside the border.
            LONG x = at->dst_x - g->border_width, y = at->dst_y - g->border_width;
            p = Place { x, world().height() - (y + h), w, h };
        }
        std::free(g);
        std::free(at);
        return p;
    }
    static Place queried(HWND hwnd)
    {
        SWP swp {};
        WinQueryWindowPos(hwnd, &swp);
        return Place { swp.x, swp.y, swp.cx, swp.cy };
    }
    // The host window of the recorder, once it reports what the server
    // shows (the host window is made anew once a frame has its client).
    HWND settled(Place& frame)
    {
        HWND w = 0;
        eventually([&] {
            w = X11World::foreignWindow("x11:HxFloating");
            xcb_window_t c = client();
            frame = c ? onScreen(c, true) : Place {};
            return w && c && queried(w) == frame;
        });
        return w;
    }

    HAB hab = 0;
    HMQ hmq = 0;
    std::vector<pid_t> m_pids;
    hx::test::TemporaryDirectory m_logs { "hx-frame-test" };
    int m_count = 0;
};

TEST_F(X11FrameTest, TheFramesOuterCornerLandsWhereAskedAndIsWhatTheHostReports)
{
    for (WindowManager wm : hx::test::rowsToRun(kManagers)) {
        SCOPED_TRACE(hx::test::nameOf(wm));
        ASSERT_TRUE(startManager(wm)) << world().server().reason();
        // A client's own border: a manager that frames the window may take
        // it off, and still reckon with it.
        for (int border : { 0, 3 }) {
            SCOPED_TRACE("client border " + std::to_string(border));
            pid_t recorder = startFloating(300, 200, 150, 100, border);
            Place frame {};
            HWND w = settled(frame);
            ASSERT_TRUE(w && queried(w) == frame)
                << "the host has " << shown(queried(w)) << ", the server " << shown(frame);
            ASSERT_GE(frame.cx, 150);
            ASSERT_GE(frame.cy, 100);
            // First to a point, then by a delta from where it is.
            Place want { 120, 170, frame.cx, frame.cy };
            for (POINTL delta : { POINTL { 0, 0 }, POINTL { 37, -23 } }) {
                SCOPED_TRACE(delta.x ? "by a delta" : "to a point");
                if (delta.x) {
                    Place start = queried(w);
                    want = Place { start.x + delta.x, start.y + delta.y, frame.cx, frame.cy };
                }
                ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, want.x, want.y, 0, 0, SWP_MOVE));
                Place now {};
                EXPECT_TRUE(eventually([&] { return (now = onScreen(client(), true)) == want; }))
                    << "asked for " << shown(want) << ", the frame is at " << shown(now) << ": off by "
                    << now.x - want.x << "," << now.y - want.y;
                EXPECT_TRUE(eventually([&] { return queried(w) == want; }))
                    << "the host reports " << shown(queried(w)) << " for the frame at " << shown(want);
            }
            stopClient(recorder);
        }
        stopAll();
    }
}

// Extents a manager that draws the frame around the window (without a
// frame window, so without reparenting) announces: the window's place is
// its frame's, and follows the property as it changes.
TEST_F(X11FrameTest, TheExtentsAnnouncedAreTheWindowsFrameAsTheyChange)
{
    startFloating(300, 200, 150, 100);
    Place bare {};
    HWND w = settled(bare);
    ASSERT_TRUE(w && queried(w) == bare);
    xcb_connection_t* c = world().x();
    xcb_window_t window = client();
    const char name[] = "_NET_FRAME_EXTENTS";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_atom_t extents = atom->atom;
    std::free(atom);
    auto announce = [&](std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom) {
        std::uint32_t value[] = { left, right, top, bottom };
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, extents, XCB_ATOM_CARDINAL, 32, 4, value);
        xcb_flush(c);
    };

    announce(4, 6, 21, 3);
    Place framed { bare.x - 4, bare.y - 3, bare.cx + 10, bare.cy + 24 };
    EXPECT_TRUE(eventually([&] { return queried(w) == framed; })) << shown(queried(w));
    // The frame's corner goes to the point: the window lies inside it.
    Place want { 150, 140, framed.cx, framed.cy };
    ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, want.x, want.y, 0, 0, SWP_MOVE));
    Place inside { want.x + 4, want.y + 3, bare.cx, bare.cy };
    EXPECT_TRUE(eventually([&] { return onScreen(window, false) == inside; })) << shown(onScreen(window, false));
    EXPECT_TRUE(eventually([&] { return queried(w) == want; })) << shown(queried(w));

    announce(2, 2, 2, 2);
    Place thinner { inside.x - 2, inside.y - 2, bare.cx + 4, bare.cy + 4 };
    EXPECT_TRUE(eventually([&] { return queried(w) == thinner; })) << shown(queried(w));
    xcb_delete_property(c, window, extents);
    xcb_flush(c);
    EXPECT_TRUE(eventually([&] { return queried(w) == inside; })) << shown(queried(w));
}

} // namespace
