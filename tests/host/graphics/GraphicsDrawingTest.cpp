// Lines, rectangles, colours and text on a memory bitmap.
#include "tests/support/TemporaryPrefix.h"
#include "MemoryBitmap.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// The program's own prefix: the graphics calls open the desktop of one.
const hx::test::TemporaryPrefix prefix("hx-graphics");

using Pixels = std::set<std::pair<int, int>>;

// Draws lines, fills and text on small memory bitmaps and checks which pixels end up in a given
// colour. The positions are gathered into a set, so comparing it with the expected one catches
// missing and stray pixels alike. The presentation space keeps the current colour and position
// between calls: both are set before a line is drawn, and each line or text leaves the position at
// its end for the next. A bitmap made without a fill starts out black.
Pixels pixelsOf(const hx::ScreenImage& image, uint32_t colour)
{
    Pixels found;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == colour)
                found.insert({ x, y });
    return found;
}

} // namespace

TEST(GraphicsDrawing, LinesIncludeBothEndPointsAndClip)
{
    // The sloped line takes the nearest row for each column: y = x / 3 is 0.33 at x = 1 and gives
    // 0, while 0.67 at x = 2 gives 1. Clipped lines keep just their pixels within the 8 by 6
    // bitmap.
    const struct {
        const char* name;
        POINTL from, to;
        Pixels expected;
    } cases[] = {
        { "horizontal", { 1, 2 }, { 4, 2 }, { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 2 } } },
        { "vertical down", { 3, 4 }, { 3, 1 }, { { 3, 4 }, { 3, 3 }, { 3, 2 }, { 3, 1 } } },
        { "diagonal", { 0, 0 }, { 3, 3 }, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
        { "single point", { 2, 2 }, { 2, 2 }, { { 2, 2 } } },
        { "clipped at the left", { -3, 1 }, { 1, 1 }, { { 0, 1 }, { 1, 1 } } },
        { "clipped at the top", { 5, 3 }, { 5, 40 }, { { 5, 3 }, { 5, 4 }, { 5, 5 } } },
        { "shallow slope", { 0, 0 }, { 6, 2 },
            { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 2 }, { 6, 2 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBitmap bitmap(8, 6);
        ASSERT_TRUE(GpiSetColor(bitmap.hps, CLR_PALEGRAY));
        ASSERT_TRUE(GpiMove(bitmap.hps, &c.from));
        ASSERT_EQ(GPI_OK, GpiLine(bitmap.hps, &c.to));
        EXPECT_EQ(c.expected, pixelsOf(bitmap.image(), 0x00CCCCCC));
    }
}

TEST(GraphicsDrawing, PointsOutOfRangeAreRefused)
{
    MemoryBitmap bitmap(4, 4);
    POINTL start { 1, 1 }, far { -2000000000, 1 };
    GpiSetColor(bitmap.hps, CLR_RED);
    ASSERT_TRUE(GpiMove(bitmap.hps, &start));
    EXPECT_EQ(GPI_ERROR, GpiLine(bitmap.hps, &far));
    EXPECT_EQ(PMERR_PARAMETER_OUT_OF_RANGE, WinGetLastError(0));
    EXPECT_FALSE(GpiMove(bitmap.hps, &far));
    EXPECT_EQ(GPI_ERROR, GpiCharStringAt(bitmap.hps, &far, 1, "x"));
    // Nothing was drawn.
    EXPECT_EQ(16u, pixelsOf(bitmap.image(), 0x00000000).size());
}

// The magnifier's raised edge: consecutive lines continue from the end of
// the previous one, each in the colour set before it.
TEST(GraphicsDrawing, FrameOfFourLinesInTwoColours)
{
    MemoryBitmap bitmap(5, 4);
    POINTL start { 0, 0 }, bottomRight { 4, 0 }, topRight { 4, 3 }, topLeft { 0, 3 };
    GpiSetColor(bitmap.hps, CLR_DARKGRAY);
    GpiMove(bitmap.hps, &start);
    GpiLine(bitmap.hps, &bottomRight);
    GpiLine(bitmap.hps, &topRight);
    GpiSetColor(bitmap.hps, CLR_PALEGRAY);
    GpiLine(bitmap.hps, &topLeft);
    GpiLine(bitmap.hps, &start);
    hx::ScreenImage image = bitmap.image();
    Pixels dark = pixelsOf(image, 0x00808080);
    Pixels pale = pixelsOf(image, 0x00CCCCCC);
    // Where two lines meet, the later one wins. Corner (4, 3) ended the second dark line but also
    // starts the first pale one, and (0, 0) is painted over by the last line.
    EXPECT_EQ((Pixels { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 4, 1 }, { 4, 2 } }), dark);
    EXPECT_EQ((Pixels { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 3 }, { 4, 3 } }), pale);
}

TEST(GraphicsDrawing, ColoursOfTheTableAndDirectOnes)
{
    const struct {
        LONG colour;
        uint32_t rgb;
    } cases[] = {
        { CLR_DARKGRAY, 0x00808080 },
        { CLR_PALEGRAY, 0x00CCCCCC },
        { CLR_RED, 0x00FF0000 },
        { CLR_WHITE, 0x00FFFFFF },
        { CLR_BLACK, 0 },
        { RGB_COLOR(0x123456), 0x00123456 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        // The background is not black, so that a black fill can be told from untouched pixels.
        MemoryBitmap bitmap(3, 3, [](int, int) { return 0x00ABCDEFu; });
        // The right and top bounds are exclusive, which leaves two pixels in row 1.
        RECTL rect { 1, 1, 3, 2 };
        ASSERT_TRUE(WinFillRect(bitmap.hps, &rect, c.colour));
        EXPECT_EQ((Pixels { { 1, 1 }, { 2, 1 } }), pixelsOf(bitmap.image(), c.rgb));
    }
    MemoryBitmap bitmap(1, 1);
    EXPECT_FALSE(GpiSetColor(bitmap.hps, 16));
    EXPECT_EQ(PMERR_PARAMETER_OUT_OF_RANGE, WinGetLastError(0));
    EXPECT_FALSE(GpiSetColor(0, CLR_RED));
    EXPECT_EQ(PMERR_INVALID_HPS, WinGetLastError(0));
}

TEST(GraphicsDrawing, TextStaysInItsCellsAndMovesTheCurrentPosition)
{
    MemoryBitmap bitmap(40, 12);
    GpiSetColor(bitmap.hps, CLR_BLUE);
    POINTL at { 2, 3 };
    ASSERT_EQ(GPI_OK, GpiCharStringAt(bitmap.hps, &at, 3, "H1\x01"));
    Pixels blue = pixelsOf(bitmap.image(), 0x000000FF);
    std::set<int> cells;
    for (auto [x, y] : blue) {
        EXPECT_GE(x, 2);
        EXPECT_LT(x, 2 + 3 * HX_CHAR_WIDTH);
        EXPECT_GE(y, 3);
        EXPECT_LT(y, 3 + HX_CHAR_HEIGHT);
        // Turns the column into the index of its character cell, counted from the text's start at
        // x = 2.
        cells.insert((x - 2) / HX_CHAR_WIDTH);
    }
    // Every character, also the one the font lacks, leaves a mark.
    EXPECT_EQ((std::set<int> { 0, 1, 2 }), cells);
    // The next line starts where the text ended.
    POINTL down { 2 + 3 * HX_CHAR_WIDTH, 0 };
    GpiSetColor(bitmap.hps, CLR_RED);
    // No GpiMove comes before this line, so it starts at the position the text left behind, three
    // cells right of x = 2 in row 3.
    GpiLine(bitmap.hps, &down);
    EXPECT_EQ(0x00FF0000u, bitmap.at(2 + 3 * HX_CHAR_WIDTH, 3));
}

TEST(GraphicsDrawing, DifferentCharactersDrawDifferently)
{
    // Equal shapes collapse into one entry, so the count matches the text's length only if all
    // nine characters differ.
    std::set<Pixels> shapes;
    const std::string text = "AaBb0Oo.,";
    for (char ch : text) {
        // The bitmap is exactly one cell, so each shape is recorded from the same origin.
        MemoryBitmap bitmap(HX_CHAR_WIDTH, HX_CHAR_HEIGHT);
        POINTL at { 0, 0 };
        GpiSetColor(bitmap.hps, CLR_WHITE);
        GpiCharStringAt(bitmap.hps, &at, 1, &ch);
        shapes.insert(pixelsOf(bitmap.image(), 0x00FFFFFF));
    }
    EXPECT_EQ(text.size(), shapes.size());
}
