// Windows and their tree: creation and destruction, window words, the
// standard window's controls, z-order, positions, visibility, hit testing.
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/errors.h>
#include <halvix/window.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/Screenshot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <set>
#include <vector>

namespace {

// Checks the window calls from both sides: what the tree queries answer afterwards, and which
// messages the windows' own procedure received on the way. Each test makes its windows from the
// "Tree" class, whose procedure appends what it gets to a shared record, acts on them, then
// compares the record and the queries with the expected order. The fixture makes a fresh queue and
// empties the shared state before each test, while the prefix with its 800 x 600 screen lasts for
// the whole program. It is installed by this static initialiser, which runs before main and so
// before the fixture's first host call.
const bool prefixReady = wintest::install();

// Outlives the single test, so SetUp empties it; tests also clear it between steps to look at the
// messages of one call alone.
std::vector<wintest::Seen> g_seen;
std::set<HWND> g_transparent;

// Records before it answers, so WM_CREATE is in the list by the time WinCreateWindow returns. A
// window listed in g_transparent declines the hit test; everything else gets the default handling.
MRESULT recordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_seen.push_back({ hwnd, msg, mp1, mp2, std::this_thread::get_id() });
    if (msg == WM_HITTEST && g_transparent.count(hwnd))
        return HT_TRANSPARENT;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A nonzero answer to WM_CREATE calls the creation off, and WinCreateWindow then returns 0.
MRESULT refuseProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return msg == WM_CREATE ? TRUE : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WindowTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        // The last argument reserves 8 bytes of window words: room for one address at index 0, or
        // for two 32-bit values at 0 and 4. The window words test depends on exactly this size.
        ASSERT_TRUE(WinRegisterClass(hab, "Tree", recordProc, 0, 8));
        g_seen.clear();
        g_transparent.clear();
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Places the new window at HWND_TOP, so among siblings the latest made is the topmost. Windows
    // are visible unless a style is given, and have no owner.
    HWND make(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE, ULONG id = 0)
    {
        return WinCreateWindow(parent, "Tree", "", style, x, y, cx, cy, 0, HWND_TOP, id, nullptr, nullptr);
    }
    // Keeps the order of arrival and any repeats, so a comparison with a list checks the sequence
    // as well as the windows.
    std::vector<HWND> seenFor(ULONG msg) const
    {
        std::vector<HWND> out;
        for (const auto& s : g_seen)
            if (s.msg == msg)
                out.push_back(s.hwnd);
        return out;
    }
    // A handle of 0 ends the walk. The enumeration is a resource of its own and has to be ended
    // after use.
    static std::vector<HWND> enumerate(HWND parent)
    {
        std::vector<HWND> out;
        HENUM e = WinBeginEnumWindows(parent);
        while (HWND h = WinGetNextWindow(e))
            out.push_back(h);
        WinEndEnumWindows(e);
        return out;
    }

    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(WindowTreeTest, CreateSendsCreateAndDestroyGoesParentFirst)
{
    HWND parent = make(HWND_DESKTOP, 0, 0, 100, 100);
    HWND child1 = make(parent, 0, 0, 10, 10);
    HWND grandchild = make(child1, 0, 0, 5, 5);
    HWND child2 = make(parent, 20, 0, 10, 10);
    EXPECT_EQ(seenFor(WM_CREATE), (std::vector<HWND> { parent, child1, grandchild, child2 }));
    EXPECT_EQ(WinQueryWindow(grandchild, QW_PARENT), child1);

    // Drops the creation messages, so that what follows shows the destruction alone.
    g_seen.clear();
    ASSERT_TRUE(WinDestroyWindow(parent));
    // Children are listed topmost first: child2 was made after child1.
    EXPECT_EQ(seenFor(WM_DESTROY), (std::vector<HWND> { parent, child2, child1, grandchild }));
    for (HWND h : { parent, child1, grandchild, child2 })
        EXPECT_FALSE(WinIsWindow(hab, h));
    // The handle is stale by now: a second destroy has to fail and leave an error instead of
    // acting on another window.
    EXPECT_FALSE(WinDestroyWindow(parent));
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_HWND);

    ASSERT_TRUE(WinRegisterClass(hab, "Refuses", refuseProc, 0, 0));
    // Both creations give 0, for different reasons: here the procedure refuses, below the class
    // was never registered, which is what the error code tells.
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "Refuses", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_CLASS);
}

TEST_F(WindowTreeTest, WindowWordsHoldAddressesAndThirtyTwoBitValues)
{
    HWND w = make(HWND_OBJECT, 0, 0, 0, 0, 0, 77);
    int anchor = 0;
    ASSERT_TRUE(WinSetWindowPtr(w, 0, &anchor));
    EXPECT_EQ(WinQueryWindowPtr(w, 0), &anchor) << "the whole address survives";
    // The 32-bit query of the same index sees the low half of the stored address.
    EXPECT_EQ(WinQueryWindowULong(w, 0), ULONG(reinterpret_cast<std::uintptr_t>(&anchor) & 0xFFFFFFFFu));
    // Only 32 bits are written here, yet the pointer must read back as null and not keep the upper
    // half of the old address.
    ASSERT_TRUE(WinSetWindowULong(w, 0, 0));
    EXPECT_EQ(WinQueryWindowPtr(w, 0), nullptr) << "clearing the word clears the binding";

    struct Row {
        LONG index;
        bool ok;
    };
    // With 8 bytes of words, index 4 covers bytes 4 to 7 and is the last that fits; 8 starts past
    // the end. Index 2 would fit but is not a multiple of four, and -9 names no word. A refused
    // index also reads as 0.
    for (Row row : { Row { 4, true }, Row { 8, false }, Row { 2, false }, Row { -9, false } }) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(WinSetWindowULong(w, row.index, 0xA5A5A5A5u) != FALSE, row.ok);
        EXPECT_EQ(WinQueryWindowULong(w, row.index), row.ok ? 0xA5A5A5A5u : 0u);
    }
    // Bytes 6 and 7 are the upper half of the 32-bit value at index 4, so 0xA5A5A5A5 becomes
    // 0x1234A5A5 and the lower half stays.
    ASSERT_TRUE(WinSetWindowUShort(w, 6, 0x1234));
    EXPECT_EQ(WinQueryWindowULong(w, 4), 0x1234A5A5u);
    EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 77u);
    ASSERT_TRUE(WinSetWindowULong(w, QWL_STYLE, SBS_VERT));
    EXPECT_EQ(WinQueryWindowULong(w, QWL_STYLE), SBS_VERT);
    EXPECT_EQ(WinQueryWindowULong(0x01234567, 0), 0u);
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_HWND);
}

TEST_F(WindowTreeTest, StandardWindowHasClientAndScrollBars)
{
    ULONG flags = FCF_SIZEBORDER | FCF_VERTSCROLL | FCF_HORZSCROLL;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Tree", "Title", 0, 0, 0, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(client, 0u);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    HWND vbar = WinWindowFromID(frame, FID_VERTSCROLL);
    HWND hbar = WinWindowFromID(frame, FID_HORZSCROLL);
    ASSERT_NE(vbar, 0u);
    ASSERT_NE(hbar, 0u);
    // Four bytes hold three characters and the terminator: "#8" fits, while "Tree" is cut to
    // "Tre". The returned length leaves the terminator out.
    char name[4];
    EXPECT_EQ(WinQueryClassName(vbar, sizeof name, name), 2);
    EXPECT_STREQ(name, "#8");
    EXPECT_EQ(WinQueryClassName(client, sizeof name, name), 3) << "cut to the buffer";
    EXPECT_STREQ(name, "Tre");
    EXPECT_EQ(WinQueryWindowULong(vbar, QWL_STYLE) & 1, SBS_VERT);
    EXPECT_EQ(WinQueryWindowULong(hbar, QWL_STYLE) & 1, SBS_HORZ);
    // The bar is found as a child of the frame, but its owner is the client.
    EXPECT_EQ(WinQueryWindow(vbar, QW_OWNER), client);
    EXPECT_EQ(WinQueryWindowUShort(vbar, QWS_ID), FID_VERTSCROLL);

    // With a border of 4 on each side, a width of 208 leaves 200 inside. The client starts at x 4
    // and the bar begins where the client ends.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 10, 208, 108, SWP_MOVE | SWP_SIZE));
    SWP c, v;
    ASSERT_TRUE(WinQueryWindowPos(client, &c));
    ASSERT_TRUE(WinQueryWindowPos(vbar, &v));
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.cx + v.cx, 200) << "client and bar share the inside";
    EXPECT_EQ(v.x, c.x + c.cx);
}

TEST_F(WindowTreeTest, EnumerationIsTopmostFirstAndFollowsZOrder)
{
    HWND host = make(HWND_DESKTOP, 0, 0, 100, 100);
    HWND a = make(host, 0, 0, 1, 1);
    HWND b = make(host, 0, 0, 1, 1);
    HWND c = make(host, 0, 0, 1, 1);
    EXPECT_EQ(enumerate(host), (std::vector<HWND> { c, b, a }));
    EXPECT_EQ(WinQueryWindow(host, QW_TOP), c);
    EXPECT_EQ(WinQueryWindow(c, QW_NEXT), b);

    // The field behind is the sibling to be placed under, or HWND_TOP or HWND_BOTTOM for an end of
    // the order.
    struct Row {
        const char* name;
        HWND window;
        HWND behind;
        std::vector<HWND> order;
    };
    // The rows build on each other, so their order matters. The third starts from c, b, a and
    // gives b, a, c; the fourth takes a out and puts it back under b, which leaves the order as it
    // was.
    const std::vector<Row> rows = {
        { "c to bottom", c, HWND_BOTTOM, { b, a, c } },
        { "c to top", c, HWND_TOP, { c, b, a } },
        { "c behind a", c, a, { b, a, c } },
        { "a behind b", a, b, { b, a, c } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With SWP_ZORDER alone the zero position and size are ignored.
        ASSERT_TRUE(WinSetWindowPos(row.window, row.behind, 0, 0, 0, 0, SWP_ZORDER));
        EXPECT_EQ(enumerate(host), row.order);
    }
    // The order at this point is b, a, c. Destroying a while the enumeration is open must neither
    // end it early nor yield a dead handle.
    HENUM e = WinBeginEnumWindows(host);
    ASSERT_TRUE(WinDestroyWindow(a));
    EXPECT_EQ(WinGetNextWindow(e), b);
    EXPECT_EQ(WinGetNextWindow(e), c) << "a window gone since the start is skipped";
    EXPECT_EQ(WinGetNextWindow(e), 0u);
    EXPECT_TRUE(WinEndEnumWindows(e));
    EXPECT_FALSE(WinEndEnumWindows(e));
}

TEST_F(WindowTreeTest, SetWindowPosSendsSizeAndMoveOnlyForChanges)
{
    HWND w = make(HWND_DESKTOP, 10, 20, 30, 40);
    struct Row {
        const char* name;
        ULONG flags;
        LONG x, y, cx, cy;
        std::vector<ULONG> messages;
        SWP expected;
    };
    // Fills just the four fields that the comparison below reads.
    auto at = [](LONG x, LONG y, LONG cx, LONG cy) {
        SWP s;
        s.x = x;
        s.y = y;
        s.cx = cx;
        s.cy = cy;
        return s;
    };
    // Each row starts from the place and size the one before it left. The 99s of the first row
    // have no SWP_SIZE with them and must be ignored; the last row also fixes the order, size
    // before move.
    const std::vector<Row> rows = {
        { "move only keeps the size", SWP_MOVE, 5, 6, 99, 99, { WM_MOVE }, at(5, 6, 30, 40) },
        { "size only keeps the place", SWP_SIZE, 0, 0, 50, 60, { WM_SIZE }, at(5, 6, 50, 60) },
        { "same values change nothing", SWP_MOVE | SWP_SIZE, 5, 6, 50, 60, {}, at(5, 6, 50, 60) },
        { "both", SWP_MOVE | SWP_SIZE, 1, 2, 3, 4, { WM_SIZE, WM_MOVE }, at(1, 2, 3, 4) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_seen.clear();
        ASSERT_TRUE(WinSetWindowPos(w, 0, row.x, row.y, row.cx, row.cy, row.flags));
        // Other messages that the call may cause are left out of the comparison.
        std::vector<ULONG> got;
        for (const auto& s : g_seen)
            if (s.msg == WM_SIZE || s.msg == WM_MOVE)
                got.push_back(s.msg);
        EXPECT_EQ(got, row.messages);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(w, &swp));
        EXPECT_EQ(std::vector<LONG>({ swp.x, swp.y, swp.cx, swp.cy }),
            std::vector<LONG>({ row.expected.x, row.expected.y, row.expected.cx, row.expected.cy }));
    }
    g_seen.clear();
    ASSERT_TRUE(WinSetWindowPos(w, 0, 0, 0, 7, 8, SWP_SIZE));
    ASSERT_EQ(seenFor(WM_SIZE).size(), 1u);
    // WM_SIZE carries the old size first, 3 x 4 from the last row, then the new one. Reading the
    // last entry also demands that no message of any kind is recorded after it.
    EXPECT_EQ(g_seen.back().mp1, MPFROM2SHORT(3, 4));
    EXPECT_EQ(g_seen.back().mp2, MPFROM2SHORT(7, 8));
    ASSERT_TRUE(WinDestroyWindow(w));
    EXPECT_FALSE(WinSetWindowPos(w, 0, 0, 0, 1, 1, SWP_MOVE));
}

TEST_F(WindowTreeTest, VisibilityFollowsAncestorsAndPointsMapBetweenWindows)
{
    HWND outer = make(HWND_DESKTOP, 100, 200, 300, 300);
    HWND inner = make(outer, 10, 20, 50, 50);
    HWND object = make(HWND_OBJECT, 0, 0, 10, 10);
    EXPECT_TRUE(WinIsWindowVisible(inner));
    EXPECT_FALSE(WinIsWindowVisible(object)) << "object windows are never shown";
    // Hides the outer window alone: inner is never touched, yet counts as hidden until its parent
    // is shown again.
    ASSERT_TRUE(WinShowWindow(outer, FALSE));
    EXPECT_FALSE(WinIsWindowVisible(inner));
    EXPECT_FALSE(WinIsWindowVisible(outer));
    ASSERT_TRUE(WinShowWindow(outer, TRUE));
    EXPECT_TRUE(WinIsWindowVisible(inner));

    POINTL p[2] = { { 1, 2 }, { 3, 4 } };
    // Adds the origins on the way up: (1, 2) + (10, 20) + (100, 200) gives (111, 222).
    ASSERT_TRUE(WinMapWindowPoints(inner, HWND_DESKTOP, p, 2));
    EXPECT_EQ(p[0].x, 111);
    EXPECT_EQ(p[0].y, 222);
    EXPECT_EQ(p[1].x, 113);
    // A count of 1 converts the first point only, and the desktop position is taken back by
    // outer's origin: (111, 222) becomes (11, 22).
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, outer, p, 1));
    EXPECT_EQ(p[0].x, 11);
    EXPECT_EQ(p[0].y, 22);
}

TEST_F(WindowTreeTest, HitTestingFindsDeepestWindowAndPassesTransparentOnes)
{
    HWND big = make(HWND_DESKTOP, 0, 0, 400, 400);
    HWND child = make(big, 50, 50, 100, 100);
    HWND cover = make(HWND_DESKTOP, 40, 40, 150, 150);
    // Made last, so it is on top and spans the whole screen, but without WS_VISIBLE. It must never
    // be the answer to a hit test.
    HWND hidden = make(HWND_DESKTOP, 0, 0, 800, 600, 0);
    ASSERT_NE(hidden, 0u);
    POINTL p { 60, 70 };
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &p, TRUE), cover);
    // From here on cover answers HT_TRANSPARENT, so the search has to go on to the windows beneath
    // it.
    g_transparent.insert(cover);
    struct Row {
        const char* name;
        POINTL point;
        BOOL children;
        HWND expected;
    };
    // The cover spans 40 to 189 both ways and the child 50 to 149, so (60, 70) lies in both and
    // (10, 10) in big alone. At (700, 500) there is just the hidden window, which leaves the
    // desktop; a point off the screen gives 0.
    const std::vector<Row> rows = {
        { "deepest child", { 60, 70 }, TRUE, child },
        { "top level", { 60, 70 }, FALSE, big },
        { "parent where no child is", { 10, 10 }, TRUE, big },
        { "desktop where no window is", { 700, 500 }, TRUE, HWND_DESKTOP },
        { "off the screen", { -5, 10 }, TRUE, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &row.point, row.children), row.expected);
    }
    bool asked = false;
    // Desktop point (60, 70) less the cover's origin (40, 40) is (20, 30).
    for (const auto& s : g_seen)
        asked = asked || (s.msg == WM_HITTEST && s.hwnd == cover && s.mp1 == MPFROM2SHORT(20, 30));
    EXPECT_TRUE(asked) << "the hit test carries the point in the window's coordinates";
}

TEST_F(WindowTreeTest, TraceRecordsWindowsMessagesAndMoves)
{
    HWND w = make(HWND_DESKTOP, 0, 0, 10, 10);
    ASSERT_TRUE(WinPostMsg(w, WM_USER, 1, 2));
    WinSendMsg(w, WM_USER + 1, 3, 0);
    ASSERT_TRUE(WinSetWindowPos(w, 0, 5, 6, 7, 8, SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinDestroyWindow(w));
    // Read while the program still runs, so the lines must have reached the file by the time the
    // calls return.
    std::ifstream in(wintest::root() / "trace.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char h[16];
    std::snprintf(h, sizeof h, "0x%08x", w);
    // Looks for each line anywhere in the text, not for their order. The handle in the line tells
    // these windows from those of other tests.
    for (std::string line : { std::string("create ") + h + " Tree 0x00000001",
             std::string("post ") + h + " 0x1000 0x1 0x2", std::string("send ") + h + " 0x1001 0x3 0x0",
             std::string("winpos ") + h + " 5 6 7 8", std::string("destroy ") + h }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(WindowTreeTest, SystemValuesComeFromThePrefixAndOurBorders)
{
    struct Row {
        LONG index;
        LONG value;
    };
    // The first two values are those written to the prefix; an index that is no system value gives
    // 0.
    for (Row row : { Row { SV_CXSCREEN, 800 }, Row { SV_CYSCREEN, 600 }, Row { SV_CXSIZEBORDER, 4 },
             Row { SV_CYSIZEBORDER, 4 }, Row { SV_CXBORDER, 1 }, Row { SV_CYDLGFRAME, 3 }, Row { 9999, 0 } }) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, row.index), row.value);
    }
    SWP desk;
    ASSERT_TRUE(WinQueryWindowPos(HWND_DESKTOP, &desk));
    EXPECT_EQ(desk.cx, 800);
    EXPECT_EQ(desk.cy, 600);
    // Out of range on both axes: 900 is brought back to the last column, 799, and -4 to row 0.
    ASSERT_TRUE(WinSetPointerPos(HWND_DESKTOP, 900, -4));
    POINTL p;
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &p));
    EXPECT_EQ(p.x, 799) << "the pointer stays on the screen";
    EXPECT_EQ(p.y, 0);
}

// A screen side that cannot be a surface gives the default, whatever the
// user wrote, and the screen can still be composed.
TEST_F(WindowTreeTest, ScreenSizeOutOfRangeGivesTheDefault)
{
    struct Row {
        const char* width;
        LONG expected;
    };
    // Both ends of the range, 1 and 8192, are accepted, and one step outside falls back to 1024.
    // 4294967297 is 2^32 + 1, which cut to 32 bits would pass as a valid width of 1.
    const Row rows[] = { { "8192", 8192 }, { "1", 1 }, { "8193", 1024 }, { "0", 1024 }, { "-640", 1024 },
        { "1000000000", 1024 }, { "4294967297", 1024 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // on disk before the reload reads it.
        std::ofstream(wintest::root() / "system.ini", std::ios::trunc)
            << "[System]\nScreenWidth=" << row.width << "\nScreenHeight=1000000000\n";
        hx::Prefix::current().reload();
        // Begins after the reload, so the warning has to come from the queries or the capture
        // below, and again for each row.
        testing::internal::CaptureStderr();
        EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), row.expected);
        EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
        hx::ScreenImage image = hx::captureScreen();
        std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image.width, row.expected);
        EXPECT_NE(warnings.find("ScreenHeight=1000000000 is not valid (1 to 8192); using 768"), std::string::npos)
            << warnings;
    }
    // The prefix is shared by the whole program, so other tests need the 800 x 600 screen back.
    // The loop above uses EXPECT alone, so a failed row still gets here.
    std::ofstream(wintest::root() / "system.ini", std::ios::trunc) << "[System]\nScreenWidth=800\nScreenHeight=600\n";
    hx::Prefix::current().reload();
}

TEST_F(WindowTreeTest, ParentAndOwnerChanges)
{
    HWND a = make(HWND_DESKTOP, 0, 0, 10, 10);
    HWND b = make(HWND_DESKTOP, 0, 0, 10, 10);
    HWND c = make(a, 0, 0, 1, 1);
    // Moves c from a to b, which must leave a without children.
    ASSERT_TRUE(WinSetParent(c, b, TRUE));
    EXPECT_EQ(WinQueryWindow(c, QW_PARENT), b);
    EXPECT_EQ(WinQueryWindow(a, QW_TOP), 0u);
    // b is now the parent of c, so this would close a loop in the tree.
    EXPECT_FALSE(WinSetParent(b, c, TRUE)) << "no window under its own child";
    ASSERT_TRUE(WinSetOwner(c, a));
    EXPECT_EQ(WinQueryWindow(c, QW_OWNER), a);
    // With a gone, the owner call that succeeded above has to be refused.
    ASSERT_TRUE(WinDestroyWindow(a));
    EXPECT_FALSE(WinSetOwner(c, a));
}

} // namespace
