// How the window system's own classes paint, read from the composed screen:
// the frame's border, title bar and title, the scroll bar's arrows and
// slider, and a frame without decoration, whose pixels stay its own
// procedure's.
#include "tests/host/window/WindowTestPrefix.h"

#include "host/window/BuiltinClasses.h"
#include "host/window/BuiltinPaint.h"

#include <halvix/errors.h>
#include <halvix/graphics.h>
#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs while statics are initialised, ahead of any test body; SetUp stops a test when the result
// is false.
const bool prefixReady = wintest::install();

using namespace hx::win;

constexpr PCSZ FillClass = "PaintFill";
// Tests tell who painted a pixel by exact colour, so these two have to differ from each other and
// from the colours of the built-in classes.
constexpr ULONG ClientColour = 0x00A000;
constexpr ULONG OwnColour = 0x123456;

// Fills the window with the colour in its window word 0.
MRESULT fillProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    // The colour is read at each paint, so a window has to have its word set before its first
    // WM_PAINT is dispatched.
    WinFillRect(hps, &r, RGB_COLOR(WinQueryWindowULong(hwnd, 0)));
    WinEndPaint(hps);
    return 0;
}

// A frame subclass that paints all of the frame itself, outside
// WinBeginPaint, and then hands WM_PAINT on to the frame class.
PFNWP g_frameClass = nullptr;
// WinGetPS does not validate the window as WinBeginPaint does, so the call to the frame class at
// the end is what clears the invalid area. It also fixes the order: whatever the frame class
// paints lands on top of this fill.
MRESULT ownPaintProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL r;
        WinQueryWindowRect(hwnd, &r);
        HPS hps = WinGetPS(hwnd);
        WinFillRect(hps, &r, RGB_COLOR(OwnColour));
        WinReleasePS(hps);
    }
    return g_frameClass(hwnd, msg, mp1, mp2);
}

// A rectangle of the screen, exclusive right and top.
struct Area {
    LONG x0, y0, x1, y1;
};

class BuiltinPaintTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        // The 4 extra bytes are window word 0, where fillProc finds its colour.
        ASSERT_TRUE(WinRegisterClass(hab, FillClass, fillProc, 0, 4));
    }
    void TearDown() override
    {
        // Windows go first, while their queue still exists; the pump then takes out what their
        // destruction left behind.
        for (HWND w : made)
            WinDestroyWindow(w);
        pump();
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // Runs the queue dry, paints included; false when it never runs dry
    // (a window that stays invalid).
    static bool pump()
    {
        QMSG q;
        // An invalid window gets a new WM_PAINT each time the queue is empty, so a procedure that
        // never validates would loop here for good. The limit turns that into a false result.
        for (int i = 0; i < 10000; ++i) {
            if (!WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE))
                return true;
            WinDispatchMsg(0, &q);
        }
        return false;
    }

    // Creates a standard window, places it and lets it paint, so the caller can capture the screen
    // at once. The colour is stored before the pump runs, because the first paint already needs
    // it. The client stays 0 when no client class is given.
    HWND frame(ULONG flags, PCSZ clientClass, PCSZ title, LONG x, LONG y, LONG cx, LONG cy)
    {
        HWND client = 0;
        HWND f = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, clientClass, title, 0, 0, 0, &client);
        EXPECT_NE(f, 0u);
        made.push_back(f);
        if (client)
            WinSetWindowULong(client, 0, ClientColour);
        EXPECT_TRUE(WinSetWindowPos(f, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE));
        EXPECT_TRUE(pump());
        return f;
    }

    // Creates a visible scroll bar that is already painted on return and is destroyed by TearDown.
    HWND bar(bool vertical, LONG x, LONG y, LONG cx, LONG cy)
    {
        HWND b = WinCreateWindow(HWND_DESKTOP, WC_SCROLLBAR, "", WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ), x, y,
            cx, cy, 0, HWND_TOP, 1, nullptr, nullptr);
        EXPECT_NE(b, 0u);
        made.push_back(b);
        EXPECT_TRUE(pump());
        return b;
    }

    // Lists the pixels of exactly this colour, row by row from the bottom; an empty result means
    // that the colour is absent from the area.
    static std::vector<POINTL> pixelsOf(const hx::ScreenImage& s, const Area& a, ULONG colour)
    {
        std::vector<POINTL> out;
        for (LONG y = a.y0; y < a.y1; ++y)
            for (LONG x = a.x0; x < a.x1; ++x)
                if (s.at(x, y) == colour)
                    out.push_back({ x, y });
        return out;
    }

    HAB hab = 0;
    HMQ hmq = 0;
    // Windows TearDown destroys. A test that destroys one itself has to take it out of here.
    std::vector<HWND> made;
};

TEST_F(BuiltinPaintTest, TitledFrameShowsItsBorderTitleBarAndTitle)
{
    struct Row {
        const char* name;
        ULONG borderFlag;
        LONG border;
    };
    for (Row row :
        { Row { "thin", FCF_BORDER, 1 }, Row { "dialog", FCF_DLGBORDER, 3 }, Row { "sizing", FCF_SIZEBORDER, 4 } }) {
        SCOPED_TRACE(row.name);
        // The frame covers x 100 to 299 and y 100 to 199, so the four points below lie on its
        // outermost pixels, one on each side.
        HWND f = frame(FCF_TITLEBAR | row.borderFlag, FillClass, "Title", 100, 100, 200, 100);
        hx::ScreenImage s = hx::captureScreen();
        for (POINTL edge : { POINTL { 100, 150 }, POINTL { 299, 150 }, POINTL { 200, 100 }, POINTL { 200, 199 } })
            EXPECT_EQ(s.at(edge.x, edge.y), FrameEdgeColour) << "edge at " << edge.x << "," << edge.y;
        // One pixel in, a border of 1 has already ended and the client shows; borders of 3 and 4
        // still show their face there.
        EXPECT_EQ(s.at(101, 150), row.border > 1 ? FrameFaceColour : ClientColour) << "inside the edge";
        EXPECT_EQ(s.at(100 + row.border, 150), ClientColour) << "the client starts inside the border";

        // The strip spans the inside of the border, 20 pixels down from it.
        const Area strip { 100 + row.border, 200 - row.border - TitleBarHeight, 300 - row.border, 200 - row.border };
        EXPECT_EQ(s.at(200, strip.y0 - 1), ClientColour) << "the client right below the strip";
        std::vector<POINTL> text = pixelsOf(s, strip, TitleTextColour);
        std::vector<POINTL> bar = pixelsOf(s, strip, TitleBarColour);
        EXPECT_GT(text.size(), 20u) << "some of the title's pixels";
        // Text and bar pixels have to add up to the whole strip, so any third colour fails. With a
        // border of 3 the strip is 194 wide and 20 high, which makes 3880 pixels.
        EXPECT_EQ(text.size() + bar.size(), std::size_t((strip.x1 - strip.x0) * (strip.y1 - strip.y0)))
            << "the strip holds only bar and text";
        // Five 6 x 8 cells from the strip's left inset, centred in height.
        const Area cells { strip.x0 + TitleTextInset, strip.y0 + 6, strip.x0 + TitleTextInset + 5 * HX_CHAR_WIDTH,
            strip.y0 + 6 + HX_CHAR_HEIGHT };
        for (POINTL p : text)
            ASSERT_TRUE(p.x >= cells.x0 && p.x < cells.x1 && p.y >= cells.y0 && p.y < cells.y1)
                << "title pixel at " << p.x << "," << p.y;
        // The next row's frame takes the same place, so this one goes now and leaves the list, or
        // TearDown would destroy it a second time.
        WinDestroyWindow(f);
        made.clear();
        EXPECT_TRUE(pump());
    }
}

TEST_F(BuiltinPaintTest, NewTitleRepaintsTheTitleBarInWholeCharacters)
{
    HWND f = frame(FCF_TITLEBAR | FCF_BORDER, FillClass, "A", 100, 300, 200, 60);
    // With a border of 1 the frame's inside runs from x 101 to 298, and its top row is 300 + 60 -
    // 2 = 358, hence the exclusive 359.
    const Area strip { 101, 359 - TitleBarHeight, 299, 359 };
    const LONG textLeft = strip.x0 + TitleTextInset;
    struct Row {
        std::string title;
        LONG cells; // characters shown
    };
    // 186 pixels between the insets hold 31 whole characters.
    const Row rows[] = { { "", 0 }, { "Longer title", 12 }, { std::string(100, 'M'), 31 }, { "A", 1 } };
    // The order matters: "A" comes after 100 letters, so pixels left over from the longer title
    // would show up to the right of its single cell.
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.title + "\"");
        ASSERT_TRUE(WinSetWindowText(f, row.title.c_str()));
        ASSERT_TRUE(pump());
        char back[128] = {};
        // The text is kept whole even where the bar has room for 31 characters only.
        EXPECT_EQ(WinQueryWindowText(f, sizeof back, back), LONG(row.title.size()));
        EXPECT_EQ(back, row.title);
        std::vector<POINTL> text = pixelsOf(hx::captureScreen(), strip, TitleTextColour);
        // An empty title has no pixels, and the minimum and maximum below must not be taken of an
        // empty list.
        if (row.cells == 0) {
            EXPECT_TRUE(text.empty());
            continue;
        }
        ASSERT_FALSE(text.empty());
        // The outermost text pixels have to fall in the first and last expected cells. For 12
        // characters the rightmost one lies 66 to 71 pixels from the text's left end.
        LONG left = std::min_element(text.begin(), text.end(), [](POINTL a, POINTL b) { return a.x < b.x; })->x;
        LONG right = std::max_element(text.begin(), text.end(), [](POINTL a, POINTL b) { return a.x < b.x; })->x;
        EXPECT_GE(left, textLeft);
        EXPECT_LT(left, textLeft + HX_CHAR_WIDTH);
        EXPECT_GE(right, textLeft + (row.cells - 1) * HX_CHAR_WIDTH) << "the last character shown";
        EXPECT_LT(right, textLeft + row.cells * HX_CHAR_WIDTH) << "nothing after it";
    }
}

TEST_F(BuiltinPaintTest, WindowTextIsTheTitleGivenAtCreation)
{
    HWND w = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Made here", 0, 0, 0, 10, 10, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(w, 0u);
    made.push_back(w);
    // Room for four characters and the terminating zero, so "Made here" comes back as "Made".
    char buf[5];
    EXPECT_EQ(WinQueryWindowTextLength(w), 9);
    EXPECT_EQ(WinQueryWindowText(w, sizeof buf, buf), 4) << "cut to the buffer";
    EXPECT_STREQ(buf, "Made");
    // A null text empties the title instead of failing.
    ASSERT_TRUE(WinSetWindowText(w, nullptr));
    EXPECT_EQ(WinQueryWindowTextLength(w), 0);
    // An unknown handle and the desktop are refused alike, for setting and for querying. The error
    // is read after each call, since the return value 0 alone could also mean an empty text.
    for (HWND bad : { HWND(0x01234567), HWND_DESKTOP }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(WinSetWindowText(bad, "x"));
        EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_HWND);
        EXPECT_EQ(WinQueryWindowText(bad, sizeof buf, buf), 0);
        EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_HWND);
    }
    // With no room even for the terminator, the query reports a range error rather than a bad
    // window.
    EXPECT_EQ(WinQueryWindowText(w, 0, buf), 0);
    EXPECT_EQ(WinGetLastError(hab), PMERR_PARAMETER_OUT_OF_RANGE);
}

// A bar 200 long: 16-pixel arrows at both ends and a shaft of 168 between.
class ScrollBarPaint : public BuiltinPaintTest {
protected:
    static constexpr LONG Length = 200;

    void SetUp() override
    {
        BuiltinPaintTest::SetUp();
        // The origins 500,100 and 100,450 are repeated in at(), so a bar moved here has to be
        // moved there too.
        vertical = bar(true, 500, 100, ScrollBarSize, Length);
        horizontal = bar(false, 100, 450, Length, ScrollBarSize);
    }
    // The screen point at `along` from the bar's bottom (left) end and
    // `across` from its left (bottom) side.
    static POINTL at(bool isVertical, LONG along, LONG across)
    {
        // Lets one check serve both directions: along 20 and across 3 is 503,120 on the vertical
        // bar and 120,453 on the horizontal one.
        return isVertical ? POINTL { 500 + across, 100 + along } : POINTL { 100 + along, 450 + across };
    }
    // Pixels of the colour in each row across the bar, by `along`.
    static std::vector<int> countsAlong(const hx::ScreenImage& s, bool isVertical, LONG from, LONG to, ULONG colour)
    {
        // Entry 0 belongs to `from`, not to the bar's end, unless `from` is 0.
        std::vector<int> out;
        for (LONG a = from; a < to; ++a) {
            int n = 0;
            for (LONG c = 0; c < ScrollBarSize; ++c) {
                POINTL p = at(isVertical, a, c);
                n += s.at(p.x, p.y) == colour;
            }
            out.push_back(n);
        }
        return out;
    }

    HWND vertical = 0;
    HWND horizontal = 0;
};

TEST_F(ScrollBarPaint, ArrowsSitAtBothEndsPointingOutward)
{
    hx::ScreenImage s = hx::captureScreen();
    for (bool isVertical : { true, false }) {
        SCOPED_TRACE(isVertical ? "vertical" : "horizontal");
        // The shaft is 16 to 183 along the bar.
        std::vector<int> shaft = countsAlong(s, isVertical, ScrollBarSize, Length - ScrollBarSize, ArrowColour);
        EXPECT_TRUE(std::all_of(shaft.begin(), shaft.end(), [](int n) { return n == 0; })) << "no arrow in the shaft";
        struct End {
            const char* name;
            LONG from;
        };
        for (End end : { End { "low end", 0 }, End { "high end", Length - ScrollBarSize } }) {
            SCOPED_TRACE(end.name);
            // Each entry is the arrow's width at one step along the button, so the way it points
            // can be read from which end of the run is wider.
            std::vector<int> rows = countsAlong(s, isVertical, end.from, end.from + ScrollBarSize, ArrowColour);
            auto first = std::find_if(rows.begin(), rows.end(), [](int n) { return n > 0; });
            auto last = std::find_if(rows.rbegin(), rows.rend(), [](int n) { return n > 0; });
            ASSERT_NE(first, rows.end()) << "an arrow";
            // The triangle's base faces the shaft, its point the bar's end.
            int inner = end.from == 0 ? *last : *first;
            // At the low end the first row with arrow pixels is the point; at the high end it is
            // the last one.
            int outer = end.from == 0 ? *first : *last;
            EXPECT_GT(inner, outer);
            POINTL corner = at(isVertical, end.from, 0);
            EXPECT_EQ(s.at(corner.x, corner.y), ArrowEdgeColour) << "the button's edge";
        }
    }
}

// Each row sets range, position and thumb size on a bar that the rows share, then compares the
// slider with worked-out pixels. The shaft runs from 16 to 184, and a slider of 16 leaves 152 to
// travel. Halfway is 76 from the start: 16 + 76 = 92 on the horizontal bar, and 168 - 76 = 92 on
// the vertical one, whose first position is at the top. With 25 of 100 visible the slider is 168 *
// 25 / 100 = 42 long, so its last place starts at 184 - 42 = 142.
TEST_F(ScrollBarPaint, SliderStandsWhereThePositionSays)
{
    struct Row {
        const char* name;
        bool isVertical;
        SHORT position, first, last;
        USHORT visible, total;
        LONG start, end; // expected slider, along the bar; start == end: none
        SHORT queried;
    };
    const Row rows[] = {
        { "vertical, first position at the top", true, 0, 0, 10, 0, 0, 168, 184, 0 },
        { "vertical, last position at the bottom", true, 10, 0, 10, 0, 0, 16, 32, 10 },
        { "vertical, halfway", true, 5, 0, 10, 0, 0, 92, 108, 5 },
        { "vertical, beyond the last is clamped", true, 30, 0, 10, 0, 0, 16, 32, 10 },
        { "vertical, range across zero", true, 0, -5, 5, 0, 0, 92, 108, 0 },
        { "vertical, half the whole visible", true, 0, 0, 10, 50, 100, 100, 184, 0 },
        { "vertical, one position: no slider", true, 0, 0, 0, 0, 0, 0, 0, 0 },
        { "horizontal, first position at the left", false, 0, 0, 10, 0, 0, 16, 32, 0 },
        { "horizontal, last position at the right", false, 10, 0, 10, 0, 0, 168, 184, 10 },
        { "horizontal, halfway", false, 5, 0, 10, 0, 0, 92, 108, 5 },
        { "horizontal, a quarter visible at the end", false, 10, 0, 10, 25, 100, 142, 184, 10 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND b = row.isVertical ? vertical : horizontal;
        // The casts keep the bits of negative limits, so -5 travels as 0xFFFB in its half of the
        // parameter.
        EXPECT_EQ(WinSendMsg(b, SBM_SETSCROLLBAR, MPFROM2SHORT(USHORT(row.position), 0),
                      MPFROM2SHORT(USHORT(row.first), USHORT(row.last))),
            MRESULT(TRUE));
        // Sent for each row, zeros included, so that a thumb size from an earlier row does not
        // carry over.
        WinSendMsg(b, SBM_SETTHUMBSIZE, MPFROM2SHORT(row.visible, row.total), 0);
        ASSERT_TRUE(pump());
        // The position is clamped when stored and not just when drawn: 30 in a range of 0 to 10
        // reads back as 10.
        EXPECT_EQ(SHORT1FROMMP(WinSendMsg(b, SBM_QUERYPOS, 0, 0)), row.queried);
        hx::ScreenImage s = hx::captureScreen();
        std::vector<int> slider = countsAlong(s, row.isVertical, 0, Length, SliderColour);
        for (LONG a = 0; a < Length; ++a) {
            bool inside = a >= row.start && a < row.end;
            // Checks the whole bar, so a slider that is shifted, too long or left over from the
            // last row fails at the exact pixel.
            ASSERT_EQ(slider[std::size_t(a)], inside ? ScrollBarSize - 2 * SliderInset : 0) << "along " << a;
        }
        // Rows with start equal to end expect no slider, so there is no side to look at. Otherwise
        // the point is one pixel outside the slider, halfway along it.
        if (row.start < row.end) {
            POINTL side = at(row.isVertical, (row.start + row.end) / 2, SliderInset - 1);
            EXPECT_EQ(s.at(side.x, side.y), ShaftColour) << "the shaft beside the slider";
        }
    }
}

TEST_F(BuiltinPaintTest, FrameWithoutDecorationLeavesItsPixelsToItsOwnProcedure)
{
    struct Row {
        const char* name;
        ULONG flags;
        bool allOwn;
    };
    for (Row row : { Row { "no flags", 0, true }, Row { "thin border", FCF_BORDER, false } }) {
        SCOPED_TRACE(row.name);
        ULONG flags = row.flags;
        // Created hidden and without a client, so that the subclass is in place before the first
        // paint.
        HWND f = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "Own", 0, 0, 0, nullptr);
        ASSERT_NE(f, 0u);
        g_frameClass = WinSubclassWindow(f, ownPaintProc);
        ASSERT_NE(g_frameClass, nullptr);
        ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 600, 400, 60, 40, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        // Running dry proves that the frame class validated the window, as ownPaintProc does not
        // do it itself.
        ASSERT_TRUE(pump()) << "the frame is validated";
        // The area is the whole frame, 60 x 40 = 2400 pixels. Without flags they all keep the
        // subclass's colour; with a border the frame class paints later and none may remain.
        std::vector<POINTL> own = pixelsOf(hx::captureScreen(), { 600, 400, 660, 440 }, OwnColour);
        if (row.allOwn)
            EXPECT_EQ(own.size(), 60u * 40u);
        else
            EXPECT_TRUE(own.empty()) << "a decorated frame paints all of itself after its subclass";
        // This frame was not put in `made`, so it has to be destroyed here.
        WinDestroyWindow(f);
        ASSERT_TRUE(pump());
    }
}

} // namespace
