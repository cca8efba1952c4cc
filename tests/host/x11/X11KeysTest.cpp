// Esc and End on our own window: while the ordinary pointer is over it they
// are its WM_CHAR (virtual key, down and up), whatever application has the
// keyboard focus; elsewhere, and for every other key, the focused
// application keeps them.
#include "tests/host/x11/X11World.h"
#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using hx::test::eventually;
using x11test::X11World;

hx::test::TemporaryPrefix prefix;

std::mutex g_lock;
std::vector<std::pair<USHORT, USHORT>> g_chars; // key flags, virtual key

MRESULT keysProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CHAR) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_chars.emplace_back(SHORT1FROMMP(mp1), SHORT2FROMMP(mp2));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::vector<std::pair<USHORT, USHORT>> charsSeen()
{
    QMSG q;
    while (WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(0, &q);
    std::lock_guard<std::mutex> guard(g_lock);
    return g_chars;
}

// Whether another client holds the key on the root: our own grab of it is
// refused then. Only asked once the display side has settled, since the
// probe's grab would refuse the display side's own meanwhile.
bool heldByAnother(xcb_connection_t* c, xcb_window_t root, xcb_keycode_t code)
{
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = error != nullptr;
    std::free(error);
    if (!refused)
        std::free(xcb_request_check(c, xcb_ungrab_key_checked(c, code, root, XCB_MOD_MASK_ANY)));
    return refused;
}

struct KeyCase {
    const char* name;
    bool overOurWindow;
    xcb_keysym_t sym;
    USHORT vk; // what our window reads; 0: the focused application gets the key
};

const KeyCase kKeys[] = {
    { "Esc over our window", true, 0xFF1B, VK_ESC },
    { "End over our window", true, 0xFF57, VK_END },
    { "a over our window", true, 'a', 0 },
    { "Esc elsewhere", false, 0xFF1B, 0 },
    { "End elsewhere", false, 0xFF57, 0 },
};

TEST(X11KeysTest, EscAndEndOverOurWindowAreItsCharactersAndEveryOtherKeyStaysWithTheFocus)
{
    X11World& world = X11World::instance();
    if (!world.ready())
        GTEST_SKIP() << world.reason();
    xcb_connection_t* c = world.x();
    auto log = world.startRecorder(400, 100, 200, 150, "3399cc");
    ASSERT_NE(X11World::foreignWindow("x11:HxRecorder"), 0u);
    for (xcb_window_t w : world.rootChildren()) {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (g && g->x == 400 && g->y == 100)
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        std::free(g);
    }
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Keys", keysProc, 0, 0);
    // Host (50, 50), 200 x 150: X rows 400 to 549.
    HWND own
        = WinCreateWindow(HWND_DESKTOP, "Keys", "", WS_VISIBLE, 50, 50, 200, 150, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(own, 0u);
    charsSeen();

    auto press = [&](xcb_keycode_t code) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(c);
    };
    xcb_keycode_t escape = world.keycodeOf(0xFF1B);
    ASSERT_NE(escape, 0);
    for (const KeyCase& row : kKeys) {
        SCOPED_TRACE(row.name);
        xcb_keycode_t code = world.keycodeOf(row.sym);
        ASSERT_NE(code, 0);
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, world.root(), row.overOurWindow ? 150 : 20,
            row.overOurWindow ? 470 : 20, 0);
        xcb_flush(c);
        ASSERT_TRUE(world.displaySideCaughtUp());
        ASSERT_EQ(heldByAnother(c, world.root(), escape), row.overOurWindow);
        std::size_t chars = charsSeen().size();
        std::size_t lines = X11World::lines(log).size();
        press(code);
        if (row.vk) {
            ASSERT_TRUE(eventually([&] { return charsSeen().size() >= chars + 2; }));
            std::vector<std::pair<USHORT, USHORT>> seen = charsSeen();
            EXPECT_EQ(seen[chars], (std::pair<USHORT, USHORT> { KC_VIRTUALKEY, row.vk }));
            EXPECT_EQ(seen[chars + 1], (std::pair<USHORT, USHORT> { USHORT(KC_VIRTUALKEY | KC_KEYUP), row.vk }));
            EXPECT_EQ(X11World::lines(log).size(), lines);
        } else {
            ASSERT_TRUE(eventually([&] { return X11World::lines(log).size() >= lines + 2; }));
            EXPECT_EQ(X11World::lines(log)[lines], "key press " + std::to_string(code));
            EXPECT_EQ(charsSeen().size(), chars);
        }
    }
    // Our window goes while the pointer is over it: the keys are given back.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, world.root(), 150, 470, 0);
    xcb_flush(c);
    ASSERT_TRUE(world.displaySideCaughtUp());
    ASSERT_TRUE(heldByAnother(c, world.root(), escape));
    WinDestroyWindow(own);
    ASSERT_TRUE(world.displaySideCaughtUp());
    EXPECT_FALSE(heldByAnother(c, world.root(), escape));
    WinDestroyMsgQueue(hmq);
}

} // namespace
