// The X11 display side under each kind of window manager (none, openbox,
// i3, dwm, twm), each started after the display side (as a user starts the
// server before the manager; and, in the row after openbox, none after one
// has gone), every case of a row on that one manager: a click passed on to
// an unfocused window under our own window arrives once, whole, at its
// point; the wheel reaches the client under the ordinary pointer; the lens
// (the server's own magnifier, run here on this process's display side)
// shows exactly the screen beneath it enlarged, and takes Esc and End while
// the pointer is over it, the focused application keeping them elsewhere;
// a floating window's frame goes exactly where it is asked to; a move the
// manager does not carry out (a tiled window) is refused, and its raise
// lifts nothing over the manager's floating windows; a new screen size
// (made for real through RandR) is the host's at once, and the next turn's
// lens and move (the server's own mover) stop at its edge. The first row is
// the one the sanitizer run takes.
#include "actions/MagWindow.h"
#include "input/DeviceMessages.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "settings/Settings.h"
#include "tests/actions/MoverRig.h"
#include "tests/host/x11/X11World.h"
#include "tests/support/RandrScreen.h"
#include "tests/support/TableRows.h"
#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    bool keepsOnScreen; // a floating window moved nearly off the screen is moved back
    // The keyboard focus follows the pointer: over the lens no application
    // has it.
    bool focusFollowsPointer;
};

const ManagerRow kManagers[] = {
    { WindowManager::Openbox, true, false, true, false },
    { WindowManager::None, true, false, false, false },
    { WindowManager::I3, true, true, false, false },
    { WindowManager::Dwm, false, true, false, false },
    { WindowManager::Twm, true, false, false, true },
};

constexpr xcb_keysym_t kEscape = 0xFF1B;
constexpr xcb_keysym_t kEnd = 0xFF57;

// The test's own client window: a picture that tells each of its pixels
// apart, which the server draws itself (its background), so that the lens
// can be held to every pixel it shows.
constexpr int kPatternWidth = 300, kPatternHeight = 250;

std::uint32_t patternAt(int x, int y)
{
    return std::uint32_t((x & 0xFF) << 16 | (y & 0xFF) << 8 | (0x40 + ((x >> 8) << 2) + (y >> 8)));
}

std::atomic<int> g_lensClicks { 0 };

MRESULT lensProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON2DBLCLK)
        ++g_lensClicks;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class X11WindowManagerTest : public testing::Test {
public:
    void clickPassedOn(const ManagerRow& row);
    void wheelUnderThePointer(const ManagerRow& row);
    void lensPicture(const ManagerRow& row);
    void lensKeys(const ManagerRow& row);
    void floatingMove(const ManagerRow& row);
    void refusedMove(const ManagerRow& row);
    void screenSizeChange(const ManagerRow& row);
    void lensAtTheEdge(SIZEL size);

protected:
    void SetUp() override
    {
        if (!world().ready())
            GTEST_SKIP() << world().reason();
        // The magnifier's thread resources are this thread's own queue.
        LiteWindowResources::threadInit(false);
        WinRegisterClass(LiteWindowResources::anchorBlock(), "Lens", lensProc, 0, 0);
    }
    void TearDown() override
    {
        stopClients();
        if (m_manager > 0)
            world().server().stopClient(m_manager);
        g_settings.magAbove = 0;
    }
    static X11World& world() { return X11World::instance(); }

    // Starts the row's manager; stopped by its pid at the row's end.
    bool startManager(WindowManager wm)
    {
        m_wm = wm;
        if (wm == WindowManager::None)
            return true;
        m_manager = world().server().startWindowManager(wm);
        return m_manager > 0;
    }
    void stopManager()
    {
        if (m_manager > 0)
            world().server().stopClient(m_manager);
        m_manager = -1;
    }
    std::filesystem::path recorder(int x, int y, int w, int h, const char* cls)
    {
        std::filesystem::path log = m_logs.path() / (std::string(cls) + std::to_string(++m_count) + ".log");
        std::ofstream(log).flush();
        pid_t pid = world().server().startClient({ HX_RECORDER, std::to_string(x), std::to_string(y), std::to_string(w),
            std::to_string(h), "3366cc", log.string(), cls });
        if (pid > 0)
            m_clients.push_back(pid);
        return log;
    }
    xcb_window_t patternWindow(int x, int y);
    // Stops what the case started, newest first, and waits until the host
    // has no window of theirs left.
    void stopClients()
    {
        for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
            world().server().stopClient(*it);
        m_clients.clear();
        for (xcb_window_t w : m_patterns)
            xcb_destroy_window(world().x(), w);
        m_patterns.clear();
        xcb_flush(world().x());
        eventually([] { return !X11World::hostHasWindowOf("x11:Hx"); });
    }
    // A window's top-left corner on the root.
    POINTL onRoot(xcb_window_t w)
    {
        auto* at = xcb_translate_coordinates_reply(
            world().x(), xcb_translate_coordinates(world().x(), w, world().root(), 0, 0), nullptr);
        POINTL p { at ? at->dst_x : -1, at ? at->dst_y : -1 };
        std::free(at);
        return p;
    }
    // The root's child that holds the window (the manager's frame, or the
    // window itself).
    xcb_window_t frameOf(xcb_window_t w)
    {
        for (int i = 0; i < 8; ++i) {
            auto* tree = xcb_query_tree_reply(world().x(), xcb_query_tree(world().x(), w), nullptr);
            xcb_window_t parent = tree ? tree->parent : 0;
            std::free(tree);
            if (!parent || parent == world().root())
                return w;
            w = parent;
        }
        return w;
    }
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry geometryOf(xcb_window_t w)
    {
        auto* g = xcb_get_geometry_reply(world().x(), xcb_get_geometry(world().x(), w), nullptr);
        Geometry out;
        if (g)
            out = Geometry { g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width };
        std::free(g);
        return out;
    }
    // The screen's size as the manager has taken it (_NET_DESKTOP_GEOMETRY
    // of the root); 0 x 0 where it says none.
    SIZEL managersScreen()
    {
        xcb_connection_t* c = world().x();
        const char name[] = "_NET_DESKTOP_GEOMETRY";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        SIZEL size { 0, 0 };
        if (atom) {
            auto* prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, world().root(), atom->atom, XCB_ATOM_CARDINAL, 0, 2), nullptr);
            if (prop && xcb_get_property_value_length(prop) == 8) {
                const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(prop));
                size = SIZEL { LONG(v[0]), LONG(v[1]) };
            }
            std::free(prop);
        }
        std::free(atom);
        return size;
    }
    // The X window of this process's lens (its only window shown here): the
    // root's child of ours, of the lens's size, as the display side marks
    // its own windows (a desktop window).
    xcb_window_t lensWindow()
    {
        xcb_connection_t* c = world().x();
        const char name[] = "_NET_WM_WINDOW_TYPE", desktopType[] = "_NET_WM_WINDOW_TYPE_DESKTOP";
        auto typeAsked = xcb_intern_atom(c, 0, sizeof name - 1, name);
        auto desktopAsked = xcb_intern_atom(c, 0, sizeof desktopType - 1, desktopType);
        auto* type = xcb_intern_atom_reply(c, typeAsked, nullptr);
        auto* desktop = xcb_intern_atom_reply(c, desktopAsked, nullptr);
        std::vector<xcb_window_t> children = world().rootChildren();
        std::vector<xcb_get_property_cookie_t> asked;
        for (xcb_window_t w : children)
            asked.push_back(xcb_get_property(c, 0, w, type ? type->atom : 0, XCB_ATOM_ATOM, 0, 1));
        xcb_window_t found = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            auto* p = xcb_get_property_reply(c, asked[i], nullptr);
            bool ours = p && desktop && xcb_get_property_value_length(p) == 4
                && *static_cast<const xcb_atom_t*>(xcb_get_property_value(p)) == desktop->atom;
            std::free(p);
            if (ours && geometryOf(children[i]).width == 100)
                found = children[i];
        }
        std::free(type);
        std::free(desktop);
        return found;
    }
    // The client of the X class once it is viewable and, where a manager
    // runs, the manager has taken it (its WM_STATE, set once the client is
    // framed and placed), and the display side has caught up with that; 0
    // when that does not come.
    xcb_window_t managedClient(const std::string& cls)
    {
        xcb_connection_t* c = world().x();
        const char name[] = "WM_STATE";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        xcb_window_t client = 0;
        bool taken = eventually([&] {
            client = world().windowOfClass(cls);
            if (!client)
                return false;
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, client), nullptr);
            auto* state = xcb_get_property_reply(c, xcb_get_property(c, 0, client, wmState, wmState, 0, 2), nullptr);
            bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            bool normal = state && xcb_get_property_value_length(state) >= 4
                && *static_cast<const std::uint32_t*>(xcb_get_property_value(state)) == 1;
            std::free(a);
            std::free(state);
            return viewable && (m_wm == WindowManager::None || normal);
        });
        return taken && world().displaySideCaughtUp() ? client : 0;
    }
    // The host window of the client with the X class, once the manager has
    // taken the client (a manager that reparents makes the host window anew
    // once its frame has it), shown and of at least the size.
    HWND hostWindow(const std::string& cls, LONG minWidth = 1)
    {
        HWND w = 0;
        if (!managedClient(cls))
            return 0;
        eventually([&] {
            w = X11World::foreignWindow("x11:" + cls);
            SWP swp {};
            return w && WinQueryWindowPos(w, &swp) && swp.cx >= minWidth;
        });
        return w;
    }
    void movePointer(int x, int y)
    {
        xcb_test_fake_input(
            world().x(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, world().root(), std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(world().x());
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
    // The magnifier shown with its lower-left corner at the host point.
    std::unique_ptr<MagWindow> showLens(bool above, LONG x, LONG y)
    {
        g_settings.magAbove = above ? 1 : 0;
        auto lens = std::make_unique<MagWindow>();
        flushMessages();
        lens->postMsg(UM_DEVICE_MOTION, 0, MPFROM2SHORT(USHORT(x), USHORT(y)));
        flushMessages();
        return lens;
    }
    // How many of the lens's pixels (X's top-left corner given) are not the
    // pattern beneath enlarged: the edge, then lens column c showing the
    // screen's column left + 25 + c / 2, row r the screen's row top + 25 +
    // r / 2 below, or top - 50 + r / 2 above (the lens shows what lies just
    // above it).
    int wrongLensPixels(bool above, POINTL lensAt, POINTL patternAt, std::string& first);

    std::vector<pid_t> m_clients;
    std::vector<xcb_window_t> m_patterns;
    pid_t m_manager = -1;
    WindowManager m_wm = WindowManager::None;
    hx::test::TemporaryDirectory m_logs { "hx-wm-test" };
    int m_count = 0;
};

xcb_window_t X11WindowManagerTest::patternWindow(int x, int y)
{
    xcb_connection_t* c = world().x();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_pixmap_t picture = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, picture, world().root(), kPatternWidth, kPatternHeight);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, picture, 0, nullptr);
    // In bands that each fit one request.
    constexpr int kBand = 50;
    std::vector<std::uint32_t> rows(std::size_t(kPatternWidth) * kBand);
    for (int y0 = 0; y0 < kPatternHeight; y0 += kBand) {
        for (int r = 0; r < kBand; ++r)
            for (int col = 0; col < kPatternWidth; ++col)
                rows[std::size_t(r) * kPatternWidth + std::size_t(col)] = patternAt(col, y0 + r);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, picture, gc, kPatternWidth, kBand, 0, std::int16_t(y0), 0,
            screen->root_depth, std::uint32_t(rows.size() * 4), reinterpret_cast<const std::uint8_t*>(rows.data()));
    }
    xcb_window_t window = xcb_generate_id(c);
    std::uint32_t background = picture;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, world().root(), std::int16_t(x), std::int16_t(y), kPatternWidth,
        kPatternHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, &background);
    static const char cls[] = "pattern\0HxPattern";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
    std::uint32_t hints[18] = { 1 | 2, std::uint32_t(x), std::uint32_t(y), kPatternWidth, kPatternHeight };
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(c, window);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, picture);
    xcb_flush(c);
    m_patterns.push_back(window);
    return window;
}

int X11WindowManagerTest::wrongLensPixels(bool above, POINTL lensAt, POINTL patternTop, std::string& first)
{
    constexpr int kSize = 100;
    constexpr std::uint32_t kPale = 0xCCCCCC, kDark = 0x808080;
    xcb_connection_t* c = world().x();
    auto* image = xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, world().root(), std::int16_t(lensAt.x), std::int16_t(lensAt.y),
            kSize, kSize, ~0u),
        nullptr);
    int wrong = kSize * kSize;
    first = "no picture";
    if (image && xcb_get_image_data_length(image) >= kSize * kSize * 4) {
        const auto* shown = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        wrong = 0;
        first.clear();
        for (int r = 0; r < kSize; ++r) {
            for (int col = 0; col < kSize; ++col) {
                std::uint32_t want = 0;
                if (r == 0 || col == 0)
                    want = kPale;
                else if (r == kSize - 1 || col == kSize - 1)
                    want = kDark;
                else
                    want = patternAt(
                        lensAt.x - patternTop.x + 25 + col / 2, lensAt.y - patternTop.y + (above ? -50 : 25) + r / 2);
                std::uint32_t got = shown[std::size_t(r) * kSize + std::size_t(col)] & 0xFFFFFF;
                if (got != want && wrong++ == 0)
                    first = "lens pixel " + std::to_string(col) + "," + std::to_string(r) + " is " + std::to_string(got)
                        + ", not " + std::to_string(want);
            }
        }
    }
    std::free(image);
    return wrong;
}

void X11WindowManagerTest::clickPassedOn(const ManagerRow&)
{
    auto log = recorder(100, 100, 240, 180, "HxTarget");
    HWND target = hostWindow("HxTarget");
    ASSERT_NE(target, 0u) << desktop();
    // A window started later has the focus, where a manager gives it.
    recorder(500, 300, 120, 90, "HxFocus");
    ASSERT_NE(hostWindow("HxFocus"), 0u);
    RECTL r {};
    // Asked again each time: a manager that reparents gives the client a
    // new host window once its frame has it.
    ASSERT_TRUE(eventually([&] {
        target = X11World::foreignWindow("x11:HxTarget");
        r = X11World::hostRect(target);
        POINTL probe { r.xLeft + 30, r.yBottom + 25 };
        return WinWindowFromPoint(HWND_DESKTOP, &probe, FALSE) == target;
    }));
    // Our window covers the point, as the lens covers what it shows.
    g_lensClicks = 0;
    HWND lens = WinCreateWindow(
        HWND_DESKTOP, "Lens", "", WS_VISIBLE, r.xLeft + 10, r.yBottom + 10, 60, 40, 0, HWND_TOP, 0, nullptr, nullptr);
    flushMessages();
    POINTL away { r.xLeft + 150, r.yBottom + 100 };
    hx::displaySide().setPointerPosition(away);
    std::int32_t sx = r.xLeft + 30, sy = world().height() - 1 - (r.yBottom + 25);
    xcb_window_t client = world().windowOfClass("HxTarget");
    ASSERT_NE(client, 0u);
    POINTL origin = onRoot(client);
    std::string at = std::to_string(sx - origin.x) + " " + std::to_string(sy - origin.y);

    WinSendMsg(target, WM_BUTTON1DOWN, MPFROM2SHORT(30, 25), 0);
    WinSendMsg(target, WM_BUTTON1UP, MPFROM2SHORT(30, 25), 0);
    // A wheel click where the pointer is marks the end of what came.
    WinSendMsg(target, WM_VSCROLL, MPARAM(FID_VERTSCROLL), MPFROM2SHORT(0, SB_LINEUP));
    ASSERT_TRUE(eventually([&] { return X11World::lines(log).size() >= 4; }));
    std::vector<std::string> lines = X11World::lines(log);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "press 1 " + at);
    EXPECT_EQ(lines[1], "release 1 " + at);
    EXPECT_EQ(lines[2].rfind("press 4 ", 0), 0u) << lines[2];
    flushMessages();
    EXPECT_EQ(g_lensClicks.load(), 0) << "nothing reached our own window";
    std::int32_t px, py;
    world().pointer(&px, &py);
    EXPECT_EQ(px, away.x);
    EXPECT_EQ(py, world().height() - 1 - away.y);
    WinDestroyWindow(lens);
}

// The window under the ordinary pointer is the host window the server
// scrolls; its bars' owner takes the scroll commands, and they arrive as
// wheel clicks at the pointer, in the client (not the manager's frame).
void X11WindowManagerTest::wheelUnderThePointer(const ManagerRow&)
{
    auto log = recorder(200, 150, 240, 180, "HxScrolled");
    HWND target = hostWindow("HxScrolled", 240);
    ASSERT_NE(target, 0u) << desktop();
    xcb_window_t client = world().windowOfClass("HxScrolled");
    ASSERT_NE(client, 0u);
    POINTL origin = onRoot(client);
    movePointer(origin.x + 40, origin.y + 30);
    HWND under = 0;
    ASSERT_TRUE(eventually([&] {
        POINTL p {};
        WinQueryPointerPos(HWND_DESKTOP, &p);
        under = WinWindowFromPoint(HWND_DESKTOP, &p, FALSE);
        return under == X11World::foreignWindow("x11:HxScrolled");
    })) << desktop();
    struct Wheel {
        ULONG msg;
        USHORT bar;
        USHORT command;
        const char* button;
    };
    std::size_t seen = 0;
    for (const Wheel& w : { Wheel { WM_VSCROLL, FID_VERTSCROLL, SB_LINEDOWN, "5" },
             Wheel { WM_HSCROLL, FID_HORZSCROLL, SB_LINERIGHT, "7" } }) {
        HWND bar = WinWindowFromID(under, w.bar);
        ASSERT_NE(bar, 0u);
        ASSERT_TRUE(WinPostMsg(WinQueryWindow(bar, QW_OWNER), w.msg, MPARAM(w.bar), MPFROM2SHORT(0, w.command)));
        ASSERT_TRUE(eventually([&] { return X11World::lines(log).size() >= seen + 2; })) << "button " << w.button;
        std::vector<std::string> lines = X11World::lines(log);
        EXPECT_EQ(lines[seen], std::string("press ") + w.button + " 40 30");
        EXPECT_EQ(lines[seen + 1], std::string("release ") + w.button + " 40 30");
        seen += 2;
    }
}

// Both modes, at rest over the pattern: every pixel of the lens is the
// pattern's, enlarged twice, or its edge.
void X11WindowManagerTest::lensPicture(const ManagerRow&)
{
    xcb_window_t pattern = patternWindow(60, 80);
    ASSERT_NE(hostWindow("HxPattern", kPatternWidth), 0u) << desktop();
    POINTL top {};
    ASSERT_TRUE(eventually([&] {
        top = onRoot(pattern);
        return world().rootPixel(top.x + 200, top.y + 200) == patternAt(200, 200);
    })) << "the pattern is drawn";
    POINTL lensAt { top.x + 100, top.y + 100 };
    for (bool above : { false, true }) {
        SCOPED_TRACE(above ? "above" : "below");
        std::unique_ptr<MagWindow> lens = showLens(above, lensAt.x, world().height() - (lensAt.y + 100));
        int wrong = 0;
        std::string first;
        EXPECT_TRUE(eventually([&] {
            flushMessages();
            wrong = wrongLensPixels(above, lensAt, top, first);
            return wrong == 0;
        })) << wrong
            << " pixels wrong, the first: " << first;
    }
}

// The lens at rest over the pattern, the recorder elsewhere with the focus:
// Esc and End with the pointer over the lens end its turn; every other key
// there, and these two elsewhere, go to the recorder. Under a manager whose
// focus follows the pointer (twm), no application has the keys over the
// lens: there only Esc and End are asked after.
void X11WindowManagerTest::lensKeys(const ManagerRow& row)
{
    xcb_window_t pattern = patternWindow(60, 80);
    auto log = recorder(450, 330, 200, 150, "HxFocus");
    ASSERT_NE(hostWindow("HxPattern", kPatternWidth), 0u) << desktop();
    ASSERT_NE(hostWindow("HxFocus", 200), 0u) << desktop();
    xcb_connection_t* c = world().x();
    xcb_window_t focus = world().windowOfClass("HxFocus");
    ASSERT_NE(focus, 0u);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, focus, XCB_CURRENT_TIME);
    ASSERT_TRUE(eventually([&] {
        auto* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        bool focused = f && f->focus == focus;
        std::free(f);
        return focused;
    }));
    POINTL top = onRoot(pattern);
    std::unique_ptr<MagWindow> lens = showLens(false, top.x + 100, world().height() - (top.y + 200));
    POINTL recorderAt = onRoot(focus);
    struct KeyCase {
        const char* name;
        bool overTheLens;
        xcb_keysym_t sym;
        bool endsTheTurn;
    };
    const KeyCase keys[] = {
        { "Esc over the lens", true, kEscape, true },
        { "End over the lens", true, kEnd, true },
        { "a over the lens", true, 'a', false },
        { "Esc elsewhere", false, kEscape, false },
        { "End elsewhere", false, kEnd, false },
    };
    std::vector<std::string> given;
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.name);
        if (row.focusFollowsPointer && k.overTheLens && !k.endsTheTurn)
            continue;
        xcb_keycode_t code = world().keycodeOf(k.sym);
        ASSERT_NE(code, 0);
        if (k.overTheLens)
            movePointer(top.x + 150, top.y + 150);
        else
            movePointer(recorderAt.x + 100, recorderAt.y + 75);
        ASSERT_TRUE(world().displaySideCaughtUp());
        std::size_t had = X11World::lines(log).size();
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(c);
        if (k.endsTheTurn) {
            EXPECT_TRUE(eventually([] { return flushMessages() == WM_QUIT; }));
        } else {
            given.push_back("key press " + std::to_string(code));
            given.push_back("key release " + std::to_string(code));
            EXPECT_TRUE(eventually([&] { return X11World::lines(log).size() >= had + 2; }));
            EXPECT_NE(flushMessages(), WM_QUIT);
        }
    }
    EXPECT_EQ(X11World::lines(log), given) << "what the focused application had";
}

void X11WindowManagerTest::floatingMove(const ManagerRow& row)
{
    if (!row.floats)
        return;
    recorder(300, 200, 150, 100, "HxFloating");
    HWND w = hostWindow("HxFloating", 150);
    ASSERT_NE(w, 0u) << desktop();
    SWP before {};
    ASSERT_TRUE(WinQueryWindowPos(w, &before));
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

// Taken and moved by the server's own mover, which raises what it takes
// (MoveRaise=1): refused after the grab once the window has had its second
// to follow, left where the manager keeps it, and under the manager's
// floating window still.
void X11WindowManagerTest::refusedMove(const ManagerRow& row)
{
    if (!row.tiles)
        return;
    xcb_window_t floating = 0;
    if (row.floats) {
        recorder(500, 50, 150, 100, "HxFloating");
        ASSERT_NE(hostWindow("HxFloating", 150), 0u) << desktop();
        floating = frameOf(world().windowOfClass("HxFloating"));
    }
    // Beside another tiled window, the manager's newest (dwm's master), it
    // is smaller than the screen, so the mover takes it.
    recorder(400, 300, 150, 100, "HxBeside");
    ASSERT_NE(hostWindow("HxBeside", 150), 0u) << desktop();
    recorder(100, 100, 150, 100, "HxTiled");
    HWND w = hostWindow("HxTiled", 150);
    ASSERT_NE(w, 0u) << desktop();
    xcb_window_t tiled = frameOf(world().windowOfClass("HxTiled"));
    auto stackedOver = [&] {
        std::vector<xcb_window_t> children = world().rootChildren();
        auto at = [&](xcb_window_t x) { return std::find(children.begin(), children.end(), x) - children.begin(); };
        return at(floating) > at(tiled);
    };
    if (floating) {
        ASSERT_TRUE(eventually(stackedOver)) << "the manager floats it over the tiled one";
    }
    SWP start {};
    ASSERT_TRUE(WinQueryWindowPos(w, &start));
    g_settings.moveRaise = 1;
    hx::displaySide().setPointerPosition(POINTL { start.x + start.cx / 2, start.y + start.cy / 2 });
    MoverRig turn;
    turn.click();
    ASSERT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 1000, 20 } })) << "taken";
    auto asked = std::chrono::steady_clock::now();
    const std::vector<hx::Beep> refused { { 1000, 20 }, { 1000, 100 } };
    EXPECT_TRUE(eventually(
        [&] {
            turn.moves(4, -3);
            return hx::recentBeeps() == refused;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1))
        << "a window is given its second to follow";
    SWP now {};
    ASSERT_TRUE(WinQueryWindowPos(w, &now));
    EXPECT_EQ(now.x, start.x);
    EXPECT_EQ(now.y, start.y);
    if (floating) {
        EXPECT_TRUE(stackedOver()) << "the raise went through the manager, which keeps its layers";
    }
}

// The screen made smaller for real (RandR, as `xrandr --fb` makes it), then
// given back the size it started with.
void X11WindowManagerTest::screenSizeChange(const ManagerRow& row)
{
    hx::test::RandrScreen screen(world().x());
    ASSERT_TRUE(screen.usable()) << screen.reason();
    const char* cls = row.floats ? "HxFloating" : "HxTiled";
    recorder(300, 200, 150, 100, cls);
    HWND w = hostWindow(cls, 150);
    ASSERT_NE(w, 0u) << desktop();
    xcb_window_t frame = frameOf(world().windowOfClass(cls));
    for (SIZEL size : { SIZEL { 640, 480 }, SIZEL { screen.startWidth(), screen.startHeight() } }) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        ASSERT_TRUE(screen.resize(size.cx, size.cy)) << screen.reason();
        ASSERT_TRUE(eventually([&] {
            return WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) == size.cx
                && WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) == size.cy;
        }));
        // A manager that keeps windows on its screen does so by the size it
        // has taken from the same change, maybe after the host.
        if (row.keepsOnScreen) {
            ASSERT_TRUE(eventually([&] {
                SIZEL taken = managersScreen();
                return taken.cx == size.cx && taken.cy == size.cy;
            })) << "the manager keeps the screen at "
                << managersScreen().cx << " x " << managersScreen().cy;
        }
        Geometry g;
        EXPECT_TRUE(eventually([&] {
            g = geometryOf(frame);
            return X11World::hostRect(w).yBottom == size.cy - (g.y + g.height);
        })) << "the window's place is counted from the new bottom edge";
        movePointer(20, 10);
        EXPECT_TRUE(eventually([&] {
            POINTL at {};
            WinQueryPointerPos(HWND_DESKTOP, &at);
            return at.x == 20 && at.y == size.cy - 11;
        }));
        lensAtTheEdge(size);
        if (!row.floats)
            continue;
        // The next turn's move: the ordinary pointer on the window, the
        // device pushed far up and right; the window's lower-left corner
        // stops on the screen's last row and column.
        SWP swp {};
        ASSERT_TRUE(WinQueryWindowPos(w, &swp));
        hx::displaySide().setPointerPosition(POINTL { swp.x + swp.cx / 2, swp.y + swp.cy / 2 });
        MoverRig turn;
        turn.click();
        ASSERT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 1000, 20 } })) << "taken";
        turn.moves(2000, 2000);
        EXPECT_EQ(turn.device->ptrX.load(), size.cx - 1);
        EXPECT_EQ(turn.device->ptrY.load(), size.cy - 1);
        // Openbox pulls a window back until a strip of it is on its screen.
        EXPECT_TRUE(eventually([&] {
            g = geometryOf(frame);
            return row.keepsOnScreen ? g.x <= size.cx - 1 && g.y + g.height >= 1
                                     : g.x == size.cx - 1 && g.y + g.height == 1;
        })) << "the frame is at "
            << g.x << "," << g.y << ", " << g.width << " x " << g.height;
        // Back where it was, for the next size.
        ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, 200, size.cy - 300, 0, 0, SWP_MOVE));
    }
}

// A magnifier's turn begun after the change: its device pushed far up and
// right stops at the screen's last column and row, and the lens's X window
// has its lower-left corner there, one row of it on the screen.
void X11WindowManagerTest::lensAtTheEdge(SIZEL size)
{
    static const char* const argv[] = { "velmar", nullptr };
    auto device = std::make_unique<SecondMouse>(argv);
    secondMouse = device.get();
    auto lens = std::make_unique<MagWindow>();
    device->AttachWindows(lens.get(), nullptr);
    flushMessages();
    device->dx = 2000;
    device->dy = -2000;
    device->state = STATE_MOTION;
    EXPECT_EQ(device->Perform(), 1);
    flushMessages();
    EXPECT_EQ(device->ptrX.load(), size.cx - 1);
    EXPECT_EQ(device->ptrY.load(), size.cy - 1);
    Geometry g;
    EXPECT_TRUE(eventually([&] {
        g = geometryOf(lensWindow());
        return g.x == size.cx - 1 && g.y + g.height == 1;
    })) << "the lens is at "
        << g.x << "," << g.y << ", " << g.width << " x " << g.height;
    device->AttachWindows(nullptr, nullptr);
    lens.reset();
    secondMouse = nullptr;
    flushMessages();
}

struct Case {
    const char* name;
    void (X11WindowManagerTest::*run)(const ManagerRow&);
};

const Case kCases[] = {
    { "a click passed on", &X11WindowManagerTest::clickPassedOn },
    { "the wheel under the pointer", &X11WindowManagerTest::wheelUnderThePointer },
    { "the lens's picture", &X11WindowManagerTest::lensPicture },
    { "Esc and End", &X11WindowManagerTest::lensKeys },
    { "a floating move", &X11WindowManagerTest::floatingMove },
    { "a refused move", &X11WindowManagerTest::refusedMove },
    { "a new screen size", &X11WindowManagerTest::screenSizeChange },
};

TEST_F(X11WindowManagerTest, EachCaseUnderEachWindowManager)
{
    for (const ManagerRow& row : hx::test::rowsToRun(kManagers)) {
        SCOPED_TRACE(hx::test::nameOf(row.wm));
        ASSERT_TRUE(startManager(row.wm)) << world().server().reason();
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            (this->*c.run)(row);
            stopClients();
        }
        stopManager();
    }
}

} // namespace
