// The X11 display side under each kind of window manager, each started after
// the display side (and, in the row after openbox, none after one has
// gone): a click passed on to an unfocused window under our own window
// arrives once, whole, at its point; a floating window's frame goes exactly
// where it is asked to; a move the manager does not carry out (a tiled
// window) is refused. The first row is the one the sanitizer run takes.
#include "tests/host/x11/X11World.h"
#include "tests/support/TableRows.h"
#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using hx::test::eventually;
using hx::test::WindowManager;
using x11test::X11World;

hx::test::TemporaryPrefix prefix;

struct ManagerRow {
    WindowManager wm;
    bool floats; // the class HxFloating floats, and moves where it is asked to
    bool tiles; // the class HxTiled is tiled: its moves are refused
};

const ManagerRow kManagers[] = {
    { WindowManager::Openbox, true, false },
    { WindowManager::None, true, false },
    { WindowManager::I3, true, true },
    { WindowManager::Dwm, false, true },
};

std::atomic<int> g_lensClicks { 0 };

MRESULT lensProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON2DBLCLK)
        ++g_lensClicks;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class X11WindowManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!world().ready())
            GTEST_SKIP() << world().reason();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "Lens", lensProc, 0, 0);
    }
    void TearDown() override
    {
        stopAll();
        if (hmq)
            WinDestroyMsgQueue(hmq);
    }
    static X11World& world() { return X11World::instance(); }

    // Starts the row's manager; stopped by its pid at the row's end.
    bool startManager(WindowManager wm)
    {
        if (wm == WindowManager::None)
            return true;
        pid_t pid = world().server().startWindowManager(wm);
        if (pid > 0)
            m_pids.push_back(pid);
        return pid > 0;
    }
    std::filesystem::path recorder(int x, int y, int w, int h, const char* cls)
    {
        std::filesystem::path log = m_logs.path() / (std::string(cls) + std::to_string(++m_count) + ".log");
        std::ofstream(log).flush();
        pid_t pid = world().server().startClient({ HX_RECORDER, std::to_string(x), std::to_string(y), std::to_string(w),
            std::to_string(h), "3366cc", log.string(), cls });
        if (pid > 0)
            m_pids.push_back(pid);
        return log;
    }
    // Stops what the row started, newest first, and waits until the host
    // has no window of theirs left.
    void stopAll()
    {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
            world().server().stopClient(*it);
        m_pids.clear();
        eventually([] {
            bool left = false;
            HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
            while (HWND h = WinGetNextWindow(e)) {
                char name[32] = {};
                WinQueryClassName(h, sizeof name, name);
                left = left || std::string(name).rfind("x11:Hx", 0) == 0;
            }
            WinEndEnumWindows(e);
            return !left;
        });
    }
    // The recorder's own X window (inside a frame where the manager makes
    // one), found by its class.
    xcb_window_t clientOf(xcb_window_t parent, const std::string& cls, int depth = 3)
    {
        xcb_connection_t* c = world().x();
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
        xcb_window_t found = 0;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_window_t w = xcb_query_tree_children(tree)[i];
            auto* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            std::string value = p
                ? std::string(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p))
                : "";
            std::free(p);
            if (value.find(cls) != std::string::npos)
                found = w;
            else if (depth > 0)
                found = clientOf(w, cls, depth - 1);
        }
        std::free(tree);
        return found;
    }
    // What the host has on its desktop, for a failure's message.
    static std::string desktop()
    {
        std::string out;
        HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
        while (HWND h = WinGetNextWindow(e)) {
            char name[64] = {};
            WinQueryClassName(h, sizeof name, name);
            RECTL r = X11World::hostRect(h);
            out += std::string(name) + (WinIsWindowVisible(h) ? " shown " : " hidden ") + std::to_string(r.xLeft) + ","
                + std::to_string(r.yBottom) + "; ";
        }
        WinEndEnumWindows(e);
        return out;
    }
    static void drain()
    {
        QMSG q;
        while (WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE))
            WinDispatchMsg(0, &q);
    }

    HAB hab = 0;
    HMQ hmq = 0;
    std::vector<pid_t> m_pids;
    hx::test::TemporaryDirectory m_logs { "hx-wm-test" };
    int m_count = 0;
};

TEST_F(X11WindowManagerTest, AClickPassedOnToAnUnfocusedWindowArrivesOnceAndWholeAtItsPoint)
{
    for (const ManagerRow& row : hx::test::rowsToRun(kManagers)) {
        SCOPED_TRACE(hx::test::nameOf(row.wm));
        ASSERT_TRUE(startManager(row.wm)) << world().server().reason();
        auto log = recorder(100, 100, 240, 180, "HxTarget");
        HWND target = X11World::foreignWindow("x11:HxTarget");
        ASSERT_NE(target, 0u) << desktop();
        // A window started later has the focus, where a manager gives it.
        recorder(500, 300, 120, 90, "HxFocus");
        ASSERT_NE(X11World::foreignWindow("x11:HxFocus"), 0u);
        RECTL r {};
        ASSERT_TRUE(eventually([&] {
            r = X11World::hostRect(target);
            POINTL probe { r.xLeft + 30, r.yBottom + 25 };
            return WinWindowFromPoint(HWND_DESKTOP, &probe, FALSE) == target;
        }));
        // Our window covers the point, as the lens covers what it shows.
        g_lensClicks = 0;
        HWND lens = WinCreateWindow(HWND_DESKTOP, "Lens", "", WS_VISIBLE, r.xLeft + 10, r.yBottom + 10, 60, 40, 0,
            HWND_TOP, 0, nullptr, nullptr);
        drain();
        POINTL away { r.xLeft + 150, r.yBottom + 100 };
        hx::displaySide().setPointerPosition(away);
        std::int32_t sx = r.xLeft + 30, sy = world().height() - 1 - (r.yBottom + 25);
        xcb_window_t client = clientOf(world().root(), "HxTarget");
        ASSERT_NE(client, 0u);
        auto* local = xcb_translate_coordinates_reply(world().x(),
            xcb_translate_coordinates(world().x(), world().root(), client, std::int16_t(sx), std::int16_t(sy)),
            nullptr);
        ASSERT_NE(local, nullptr);
        std::string at = std::to_string(local->dst_x) + " " + std::to_string(local->dst_y);
        std::free(local);

        WinSendMsg(target, WM_BUTTON1DOWN, MPFROM2SHORT(30, 25), 0);
        WinSendMsg(target, WM_BUTTON1UP, MPFROM2SHORT(30, 25), 0);
        // A wheel click where the pointer is marks the end of what came.
        HWND bar = WinWindowFromID(target, FID_VERTSCROLL);
        ASSERT_NE(bar, 0u);
        WinSendMsg(target, WM_VSCROLL, MPARAM(FID_VERTSCROLL), MPFROM2SHORT(0, SB_LINEUP));
        ASSERT_TRUE(eventually([&] { return X11World::lines(log).size() >= 4; }));
        std::vector<std::string> lines = X11World::lines(log);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "press 1 " + at);
        EXPECT_EQ(lines[1], "release 1 " + at);
        EXPECT_EQ(lines[2].rfind("press 4 ", 0), 0u) << lines[2];
        drain();
        EXPECT_EQ(g_lensClicks.load(), 0) << "nothing reached our own window";
        std::int32_t px, py;
        world().pointer(&px, &py);
        EXPECT_EQ(px, away.x);
        EXPECT_EQ(py, world().height() - 1 - away.y);
        WinDestroyWindow(lens);
        stopAll();
    }
}

TEST_F(X11WindowManagerTest, AFloatingFrameGoesExactlyWhereItIsAskedAndATiledOneIsRefused)
{
    for (const ManagerRow& row : hx::test::rowsToRun(kManagers)) {
        SCOPED_TRACE(hx::test::nameOf(row.wm));
        ASSERT_TRUE(startManager(row.wm)) << world().server().reason();
        if (row.floats) {
            recorder(300, 200, 150, 100, "HxFloating");
            HWND w = X11World::foreignWindow("x11:HxFloating");
            ASSERT_NE(w, 0u) << desktop();
            SWP before {};
            // The host window is made anew once its frame has its client.
            ASSERT_TRUE(eventually([&] {
                w = X11World::foreignWindow("x11:HxFloating");
                return WinQueryWindowPos(w, &before) && before.cx >= 150;
            })) << desktop()
                << " size " << before.cx << "x" << before.cy;
            // Twice: each move goes by its own delta from where the frame is.
            for (LONG step : { 37, -21 }) {
                SWP start {};
                WinQueryWindowPos(w, &start);
                ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, start.x + step, start.y - step, 0, 0, SWP_MOVE));
                EXPECT_TRUE(eventually([&] {
                    SWP now {};
                    return WinQueryWindowPos(w, &now) && now.x == start.x + step && now.y == start.y - step
                        && now.cx == before.cx && now.cy == before.cy;
                })) << "step "
                    << step;
            }
        }
        if (row.tiles) {
            recorder(100, 100, 150, 100, "HxTiled");
            HWND w = X11World::foreignWindow("x11:HxTiled");
            ASSERT_NE(w, 0u) << desktop();
            SWP start {};
            ASSERT_TRUE(WinQueryWindowPos(w, &start));
            auto asked = std::chrono::steady_clock::now();
            ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, start.x + 40, start.y - 30, 0, 0, SWP_MOVE))
                << "asked first, refused after";
            EXPECT_TRUE(
                eventually([&] { return !WinSetWindowPos(w, HWND_TOP, start.x + 40, start.y - 30, 0, 0, SWP_MOVE); }));
            EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1))
                << "a window is given its second to follow";
            SWP now {};
            ASSERT_TRUE(WinQueryWindowPos(w, &now));
            EXPECT_EQ(now.x, start.x);
            EXPECT_EQ(now.y, start.y);
        }
        stopAll();
    }
}

} // namespace
