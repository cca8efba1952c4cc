// Other clients' windows on Wayland: under a headless sway each view is a
// foreign window that follows the tree (place, stacking, arrival and end),
// floating ones move and raise through sway, tiled ones cannot be moved;
// without sway's IPC one window covering the screen stands for whatever is
// under the cursor and cannot be moved.
#include "host/wayland/JsonValue.h"
#include "host/wayland/WaylandWindows.h"

#include "tests/support/Eventually.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/ForeignWindow.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using hx::wayland::JsonValue;
using hx::wayland::Layout;
using hx::wayland::WaylandWindows;

// Built before any test runs, so the configuration is in place when a fixture first initialises
// the host. Its screen size must equal kWidth and kHeight, because hostFrame turns coordinates
// over with kHeight.
hx::test::TemporaryPrefix prefix("hx-sway-windows", "[System]\nScreenWidth=1024\nScreenHeight=768\n");

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The display's part: the layout of one output, wheel clicks and clicks
// recorded.
class FakeDisplay final : public hx::wayland::WindowDisplay {
public:
    Layout layout() const override { return Layout { 0, 0, kWidth, kHeight }; }
    bool wheel(hx::DisplaySide::WheelAxis axis, int clicks) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Wheel calls are noted as the axis letter followed by the signed count, so one vertical
        // click of -1 becomes "v-1".
        m_calls.push_back(std::string(axis == hx::WheelAxis::Vertical ? "v" : "h") + std::to_string(clicks));
        return true;
    }
    bool click(POINTL at, int button) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back("click " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(button));
        return true;
    }
    // Returns a copy made under the lock, so a test can go through it while further calls are
    // being recorded.
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// The desktop's children, topmost first, by class name.
std::vector<std::pair<std::string, HWND>> desktop()
{
    std::vector<std::pair<std::string, HWND>> out;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    // The enumeration runs from the topmost window down and ends with a null handle, so a position
    // in the list is a place in the stacking.
    while (HWND h = WinGetNextWindow(e)) {
        char name[128] = {};
        WinQueryClassName(h, sizeof name, name);
        out.emplace_back(name, h);
    }
    WinEndEnumWindows(e);
    return out;
}

// Looks through a new enumeration on each call and gives 0 when no window has the class, which
// lets tests wait both for an arrival and for an end.
HWND windowOf(const std::string& className)
{
    for (auto& [name, hwnd] : desktop())
        if (name == className)
            return hwnd;
    return 0;
}

// 0 is the topmost place, so a smaller number means higher up. A missing window gives -1, which
// would compare as above everything, so tests wait for their windows before they compare places.
int stackPlace(const std::string& className)
{
    auto all = desktop();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].first == className)
            return int(i);
    return -1;
}

// A view's frame in sway's tree, read with swaymsg: its rect with the title
// bar above, in layout coordinates.
struct Frame {
    int x, y, width, height;
    bool focused;
};

// Searches depth first, tiled children before floating ones. A node without a list yields no
// items, which ends the recursion. The pointer returned points into the tree passed in, so that
// tree must outlive it.
const JsonValue* findApp(const JsonValue& node, const std::string& appId)
{
    if (node["app_id"].asString() == appId)
        return &node;
    for (const char* list : { "nodes", "floating_nodes" })
        for (const JsonValue& child : node[list].items())
            if (const JsonValue* found = findApp(child, appId))
                return found;
    return nullptr;
}

// Asks sway anew on every call, so it can be polled. It gives nothing when the reply does not
// parse or no view has the app id.
std::optional<Frame> frameOf(const hx::test::SwayServer& sway, const std::string& appId)
{
    auto tree = JsonValue::parse(sway.swaymsg({ "-t", "get_tree" }));
    const JsonValue* view = tree ? findApp(*tree, appId) : nullptr;
    if (!view)
        return std::nullopt;
    const JsonValue& r = (*view)["rect"];
    // The rect leaves out the title bar, so its height is taken off the top and added to the
    // height; the bottom edge stays where it was.
    int title = int((*view)["deco_rect"]["height"].asInt());
    return Frame { int(r["x"].asInt()), int(r["y"].asInt()) - title, int(r["width"].asInt()),
        int(r["height"].asInt()) + title, (*view)["focused"].asBool() };
}

// The host's place of a window in sway's coordinates.
std::optional<Frame> hostFrame(HWND hwnd)
{
    SWP swp {};
    if (!WinQueryWindowPos(hwnd, &swp))
        return std::nullopt;
    // The host measures y upwards from the bottom of the screen to the window's lower edge, sway
    // downwards to the upper one. With y 200 and a height of 529, the top is 768 - 200 - 529 = 39.
    return Frame { int(swp.x), kHeight - int(swp.y) - int(swp.cy), int(swp.cx), int(swp.cy), false };
}

// Two missing frames do not count as equal, so a lost window cannot pass for a match. The focus is
// left out because hostFrame does not know it.
bool sameFrame(const std::optional<Frame>& a, const std::optional<Frame>& b)
{
    return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

class SwayWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        const char* was = std::getenv("SWAYSOCK");
        // Copied, since later setenv calls may invalidate the pointer from getenv. The optional
        // keeps an unset variable apart from an empty one, so that TearDown can restore either.
        savedSocket = was ? std::optional<std::string>(was) : std::nullopt;
    }
    void TearDown() override
    {
        // The windows object goes first, while the message queue and the anchor block still exist.
        windows.reset();
        if (savedSocket)
            ::setenv("SWAYSOCK", savedSocket->c_str(), 1);
        else
            ::unsetenv("SWAYSOCK");
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // The variable has to be set before open, which is given only the display. The assertions here
    // return from this helper alone, not from the test that calls it.
    void openOn(const hx::test::SwayServer& sway)
    {
        ::setenv("SWAYSOCK", sway.swaySocket().c_str(), 1);
        windows = WaylandWindows::open(display);
        ASSERT_TRUE(windows);
        ASSERT_TRUE(windows->listsWindows()) << windows->source();
        windows->start();
    }

    // Declared before windows, which was opened on it, and so destroyed after it.
    FakeDisplay display;
    std::unique_ptr<WaylandWindows> windows;
    std::optional<std::string> savedSocket;
    HAB hab = 0;
    HMQ hmq = 0;
};

// The rule matches app ids by their beginning, so the name a test gives its client decides whether
// it floats: float-a does, tiled-b does not. The output has the size of the host's screen, so one
// flip of y converts between the two.
const hx::test::SwayServer::Options kFloatingRule { kWidth, kHeight, 240,
    { "for_window [app_id=\"^float\"] floating enable" } };

TEST_F(SwayWindowsTest, ViewsFollowTheTreeAndOnlyFloatingOnesMove)
{
    hx::test::SwayServer sway(kFloatingRule);
    if (!sway.running())
        GTEST_SKIP() << sway.reason();
    // These two are running before the windows object opens, so they must be found in the first
    // tree; tiled-c further down arrives while it is already watching.
    sway.startClient({ "foot", "--app-id=tiled-b" });
    sway.startClient({ "foot", "--app-id=float-a" });
    ASSERT_TRUE(sway.waitForAppId("tiled-b") && sway.waitForAppId("float-a"));
    openOn(sway);
    EXPECT_TRUE(windows->movesWindows());

    ASSERT_TRUE(hx::test::eventually([] { return windowOf("wayland:float-a") && windowOf("wayland:tiled-b"); }));
    HWND floating = windowOf("wayland:float-a");
    HWND tiled = windowOf("wayland:tiled-b");
    EXPECT_LT(stackPlace("wayland:float-a"), stackPlace("wayland:tiled-b")) << "floating above tiled";
    EXPECT_TRUE(sameFrame(hostFrame(floating), frameOf(sway, "float-a")));
    EXPECT_TRUE(sameFrame(hostFrame(tiled), frameOf(sway, "tiled-b")));
    EXPECT_TRUE(hx::windowMovable(floating));
    EXPECT_FALSE(hx::windowMovable(tiled)) << "a tiled window is refused at the grab";

    // The host's lower-left corner goes where asked, and the host reports
    // it there once sway has it (sway sends no event for this move).
    ASSERT_TRUE(WinSetWindowPos(floating, 0, 100, 200, 0, 0, SWP_MOVE));
    std::optional<Frame> before = frameOf(sway, "float-a");
    ASSERT_TRUE(before);
    // The request names the lower-left corner, so the top that sway should report depends on the
    // full height with the title bar. Only the height is used from before, which makes it harmless
    // if the move has already happened by then.
    int wantTop = kHeight - 200 - before->height;
    EXPECT_TRUE(hx::test::eventually([&] {
        auto f = frameOf(sway, "float-a");
        return f && f->x == 100 && f->y == wantTop;
    })) << "sway never moved it";
    EXPECT_TRUE(hx::test::eventually([&] {
        SWP swp {};
        return WinQueryWindowPos(floating, &swp) && swp.x == 100 && swp.y == 200;
    })) << "the host never saw the move";

    // Moved by someone else, sway tells no one: a refresh asked for reads
    // the tree again, applied when its wait returns.
    sway.swaymsg({ "[app_id=float-a] move absolute position 300 150" });
    // The ticket is taken after the move was made, so the refresh it stands for must include it.
    // Once the wait returns the windows are compared directly, with no polling.
    std::uint64_t ticket = windows->askRefresh();
    EXPECT_NE(ticket, 0u);
    windows->awaitRefresh(ticket);
    auto moved = frameOf(sway, "float-a");
    // Makes sure sway itself carried out the move; otherwise two unchanged frames would agree and
    // prove nothing.
    ASSERT_TRUE(moved && moved->x == 300 && moved->y == 150);
    EXPECT_TRUE(sameFrame(hostFrame(floating), moved)) << "the refresh did not bring the host's window along";

    EXPECT_FALSE(WinSetWindowPos(tiled, 0, 10, 10, 0, 0, SWP_MOVE)) << "sway refuses a tiled window's move";

    // Arrivals and ends come by sway's events.
    pid_t third = sway.startClient({ "foot", "--app-id=tiled-c" });
    EXPECT_TRUE(hx::test::eventually([] { return windowOf("wayland:tiled-c") != 0; }));
    sway.stopClient(third);
    EXPECT_TRUE(hx::test::eventually([] { return windowOf("wayland:tiled-c") == 0; }));
    EXPECT_TRUE(WinIsWindow(hab, floating));
}

TEST_F(SwayWindowsTest, ARaiseFocusesTheViewAndRestacksItAndAGoneViewIsRefused)
{
    hx::test::SwayServer sway(kFloatingRule);
    if (!sway.running())
        GTEST_SKIP() << sway.reason();
    // Each client is waited for before the next one starts, which settles the stacking: the second
    // lands on top.
    sway.startClient({ "foot", "--app-id=float-low" });
    ASSERT_TRUE(sway.waitForAppId("float-low"));
    pid_t high = sway.startClient({ "foot", "--app-id=float-high" });
    ASSERT_TRUE(sway.waitForAppId("float-high"));
    openOn(sway);
    ASSERT_TRUE(hx::test::eventually([] { return windowOf("wayland:float-low") && windowOf("wayland:float-high"); }));
    EXPECT_LT(stackPlace("wayland:float-high"), stackPlace("wayland:float-low")) << "the later one is on top";

    HWND low = windowOf("wayland:float-low");
    // With SWP_ZORDER alone the zero position and size are ignored, so this asks for a raise and
    // nothing else.
    ASSERT_TRUE(WinSetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_TRUE(hx::test::eventually([&] {
        return stackPlace("wayland:float-low") < stackPlace("wayland:float-high");
    })) << "the host's stacking did not follow the raise";
    auto f = frameOf(sway, "float-low");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->focused) << "raising moves the keyboard focus too";

    // A view that is gone from sway: its move is refused, whether the host
    // window is still there or already destroyed.
    HWND gone = windowOf("wayland:float-high");
    // The handle was looked up before the client stops, because afterwards the class may no longer
    // be found. The wait is on sway's tree and not on the host, so the move below may meet the
    // window at either stage.
    sway.stopClient(high);
    ASSERT_TRUE(hx::test::eventually([&] { return !frameOf(sway, "float-high"); }));
    EXPECT_FALSE(WinSetWindowPos(gone, 0, 5, 5, 0, 0, SWP_MOVE));
}

TEST_F(SwayWindowsTest, WithoutSwaysIpcOneUnmovableWindowCoversTheScreen)
{
    hx::test::TemporaryDirectory dir("hx-no-ipc");
    struct Row {
        const char* what;
        std::optional<std::string> socket;
        const char* source;
    };
    const Row rows[] = {
        { "SWAYSOCK unset", std::nullopt, "no window list (no SWAYSOCK)" },
        { "SWAYSOCK naming nothing", (dir.path() / "none").string(), "no window list (cannot reach sway's IPC at " },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.socket)
            ::setenv("SWAYSOCK", row.socket->c_str(), 1);
        else
            ::unsetenv("SWAYSOCK");
        windows = WaylandWindows::open(display);
        ASSERT_TRUE(windows);
        EXPECT_FALSE(windows->listsWindows());
        EXPECT_FALSE(windows->movesWindows());
        // Compares only the beginning, since in the second row the socket's path, which differs
        // from run to run, follows the text.
        EXPECT_EQ(windows->source().rfind(row.source, 0), 0u) << windows->source();
        windows->start();
        auto all = desktop();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].first, "wayland:screen");
        HWND screen = all[0].second;
        SWP swp {};
        ASSERT_TRUE(WinQueryWindowPos(screen, &swp));
        EXPECT_EQ(swp.x, 0);
        EXPECT_EQ(swp.y, 0);
        EXPECT_EQ(swp.cx, kWidth);
        EXPECT_EQ(swp.cy, kHeight);
        POINTL middle { 500, 300 };
        // FALSE limits the search to the desktop's immediate children, so the hit is the window
        // itself and not one of its controls, such as the scroll bar.
        EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &middle, FALSE), screen);
        EXPECT_FALSE(hx::windowMovable(screen)) << "refused at the grab";
        EXPECT_FALSE(WinSetWindowPos(screen, 0, 10, 10, 0, 0, SWP_MOVE));

        // The scrolling action's commands reach the display's wheel.
        HWND bar = WinWindowFromID(screen, FID_VERTSCROLL);
        ASSERT_NE(bar, 0u);
        // The display is shared by both rows and keeps its earlier calls, so the count has to be
        // taken before the message is sent. A new entry, not just a matching one, is what the wait
        // looks for.
        std::size_t before = display.calls().size();
        WinSendMsg(screen, WM_VSCROLL, MPFROM2SHORT(FID_VERTSCROLL, 0), MPFROM2SHORT(0, SB_LINEDOWN));
        ASSERT_TRUE(hx::test::eventually([&] { return display.calls().size() > before; }));
        // One line down is one vertical wheel click with a negative count.
        EXPECT_EQ(display.calls().back(), "v-1");
        // Dropped inside the loop, so that its end can be checked here and the next row starts
        // with an empty desktop.
        windows.reset();
        EXPECT_TRUE(desktop().empty()) << "the window outlived its windows object";
    }
}

} // namespace
