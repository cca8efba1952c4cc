// The tests' own X server: it comes up on a display of its own with the
// asked screen, runs clients there, and goes away when asked or killed.
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <signal.h>
#include <thread>

namespace {

using hx::test::XvfbServer;

// Starts private X servers through XvfbServer and checks them from outside, over xcb connections
// the tests open themselves. The helpers ask the X server who holds something, such as the root's
// redirect or the compositor selection, so a manager is judged by what it owns and not by its
// process alone. Where no server runs, a test is skipped with the server's own reason. Waiting is
// done by polling every 20 ms for up to 10 seconds.
bool clientWindowCountAtLeast(xcb_connection_t* c, std::size_t count)
{
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // A failed query gives a null reply, which counts as no windows and is tried again until
        // the deadline. The count covers direct children of the root.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        std::size_t n = tree ? std::size_t(xcb_query_tree_children_length(tree)) : 0;
        std::free(tree);
        if (n >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(XvfbServer, ServesTheScreenAskedForAndItsClients)
{
    XvfbServer x({ 640, 400, 24, false });
    if (!x.running())
        GTEST_SKIP() << x.reason();
    ASSERT_EQ(x.display()[0], ':');
    xcb_connection_t* c = xcb_connect(x.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    EXPECT_EQ(screen->width_in_pixels, 640);
    EXPECT_EQ(screen->height_in_pixels, 400);
    EXPECT_EQ(screen->root_depth, 24);

    pid_t logo = x.startClient({ "xlogo", "-geometry", "100x100+10+10" });
    // A pid of 0 or -1 would make the kill() below address a process group or every process, so
    // the test must stop here.
    ASSERT_GT(logo, 0);
    EXPECT_TRUE(clientWindowCountAtLeast(c, 1));
    x.stopClient(logo);
    // Signal 0 sends nothing and just looks the pid up. An unreaped zombie would still be found,
    // so a failure here proves the reaping too.
    EXPECT_NE(::kill(logo, 0), 0) << "the client was stopped and reaped";

    x.kill();
    EXPECT_FALSE(x.running());
    xcb_generic_error_t* error = nullptr;
    // Any request with a reply would do. The round trip makes xcb notice the closed socket, which
    // the connection error check below depends on.
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
    EXPECT_EQ(focus, nullptr) << "the killed server still answered";
    std::free(focus);
    std::free(error);
    EXPECT_TRUE(xcb_connection_has_error(c));
    xcb_disconnect(c);
}

TEST(XvfbServer, TwoServersAtOnceGetDisplaysOfTheirOwn)
{
    XvfbServer a;
    // The first server is still up while this one starts, so its display is taken.
    XvfbServer b;
    if (!a.running() || !b.running())
        GTEST_SKIP() << a.reason() << b.reason();
    EXPECT_NE(a.display(), b.display());
}

// Only one client may select SubstructureRedirect on the root: while a
// window manager runs, ours is refused.
bool redirectRefused(xcb_connection_t* c)
{
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // The checked request waits for the server's verdict, and null means the redirect was granted
    // to this connection.
    xcb_generic_error_t* error
        = xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    bool refused = error && error->error_code == XCB_ACCESS;
    std::free(error);
    if (!refused) {
        // Given back at once, for the next window manager.
        std::uint32_t none = 0;
        // Waiting for the check means the redirect is released on the server before this returns,
        // so a manager started next cannot meet it.
        std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &none)));
    }
    return refused;
}

bool compositorOwnsTheScreen(xcb_connection_t* c)
{
    const char name[] = "_NET_WM_CM_S0";
    // The length leaves out the terminating NUL: 14 bytes, 13 sent. The atom is created if absent
    // and then has no owner, which reads as not owned, as does a failed reply.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_get_selection_owner_reply_t* owner
        = atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
    bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

bool within10s(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(XvfbServer, WithAWindowManagerTheWindowManagerOwnsTheScreen)
{
    XvfbServer x({ 800, 600, 24, true });
    if (!x.running())
        GTEST_SKIP() << x.reason();
    xcb_connection_t* c = xcb_connect(x.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // Asked once, without waiting, so the manager must hold the redirect by the time the
    // constructor returns.
    EXPECT_TRUE(redirectRefused(c));
    xcb_disconnect(c);
}

TEST(XvfbServer, EachManagerIsReadyWhenStartedAndGoneWhenStoppedByItsPid)
{
    using hx::test::Compositor;
    using hx::test::WindowManager;
    XvfbServer x({ 640, 400, 24, false });
    if (!x.running())
        GTEST_SKIP() << x.reason();
    xcb_connection_t* c = xcb_connect(x.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    struct Manager {
        std::string name;
        std::function<pid_t()> start;
        std::function<bool()> owns; // what it holds while it runs
    };
    std::vector<Manager> rows;
    for (WindowManager wm : { WindowManager::Openbox, WindowManager::I3, WindowManager::Dwm, WindowManager::Twm })
        rows.push_back({ hx::test::nameOf(wm), [&x, wm] { return x.startWindowManager(wm); },
            [c] { return redirectRefused(c); } });
    for (Compositor cm : { Compositor::PicomShadows, Compositor::PicomFades, Compositor::XcompmgrShadows })
        rows.push_back({ hx::test::nameOf(cm), [&x, cm] { return x.startCompositor(cm); },
            [c] { return compositorOwnsTheScreen(c); } });
    // The rows share one server, so each manager can start only if the one before has let go of
    // the screen.
    for (const Manager& row : rows) {
        SCOPED_TRACE(row.name);
        pid_t pid = row.start();
        ASSERT_GT(pid, 0) << x.reason();
        EXPECT_TRUE(row.owns());
        x.stopClient(pid);
        EXPECT_NE(::kill(pid, 0), 0) << "stopped and reaped";
        // Polled because the X server may notice the closed connection, and free what it held, a
        // little after the process is reaped.
        EXPECT_TRUE(within10s([&] { return !row.owns(); })) << "the screen is free again";
    }
    xcb_disconnect(c);
}

} // namespace
