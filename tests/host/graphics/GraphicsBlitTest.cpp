// Bit-block transfers between memory bitmaps: clipping at every edge of
// source and target, stretching with the nearest pixel, the constant
// raster operations and the failures the toolkit reports.
#include "tests/support/TemporaryPrefix.h"
#include "MemoryBitmap.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The program's own prefix: the graphics calls open the desktop of one.
const hx::test::TemporaryPrefix prefix("hx-graphics");

// Runs GpiBitBlt between small memory bitmaps and compares the target, pixel by pixel, with values
// the tests work out themselves. Sources are filled with a pattern that encodes each pixel's
// position, so a wrong pixel also tells where it was read from. Targets that may stay partly
// unpainted start out filled with this sentinel, which no pattern value used beside it equals.
// Coordinates count from the lower left corner, and the upper right corner of a rectangle lies
// outside it.
constexpr uint32_t kSentinel = 0x00ABCDEF;

// Packs the position into the colour: (3, 2) gives 0x00010302. The added 0x00010000 keeps pixel
// (0, 0) from being black. Columns above 255 carry into the higher bits, as x = 300 gives
// 0x00022C00 in row 0, and stay distinct as long as y is below 256.
uint32_t sourcePattern(int x, int y)
{
    return 0x00010000u + static_cast<uint32_t>(x << 8) + static_cast<uint32_t>(y);
}

// One three-point copy. The source has only a lower left corner, since an unstretched copy takes
// its size from the target rectangle.
struct ClipCase {
    const char* name;
    POINTL targetLowerLeft;
    POINTL targetUpperRight;
    POINTL sourceLowerLeft;
};

std::string describe(const ClipCase& c)
{
    return std::string(c.name) + ": target (" + std::to_string(c.targetLowerLeft.x) + ","
        + std::to_string(c.targetLowerLeft.y) + ")-(" + std::to_string(c.targetUpperRight.x) + ","
        + std::to_string(c.targetUpperRight.y) + ") source (" + std::to_string(c.sourceLowerLeft.x) + ","
        + std::to_string(c.sourceLowerLeft.y) + ")";
}

} // namespace

// Each target pixel inside the target rectangle takes the source pixel at
// the same offset when that pixel exists; everything else stays as it was.
TEST(GraphicsBlit, CopyClipsAtEveryEdgeOfSourceAndTarget)
{
    // All four sides differ, so a clip against the wrong side or the wrong bitmap changes the
    // outcome.
    constexpr int kSourceW = 8, kSourceH = 6, kTargetW = 10, kTargetH = 7;
    const ClipCase cases[] = {
        { "inside both", { 1, 1 }, { 5, 4 }, { 2, 1 } },
        { "target left edge", { -3, 2 }, { 4, 5 }, { 0, 0 } },
        { "target right edge", { 7, 1 }, { 13, 4 }, { 0, 0 } },
        { "target bottom edge", { 2, -2 }, { 6, 3 }, { 1, 0 } },
        { "target top edge", { 2, 5 }, { 6, 11 }, { 0, 0 } },
        { "source left edge", { 0, 0 }, { 6, 4 }, { -2, 1 } },
        { "source right edge", { 0, 0 }, { 6, 4 }, { 5, 0 } },
        { "source bottom edge", { 1, 1 }, { 4, 6 }, { 0, -3 } },
        { "source top edge", { 1, 1 }, { 4, 6 }, { 0, 3 } },
        { "both corners off", { -2, -2 }, { 12, 9 }, { -1, -1 } },
        { "wholly outside the target", { 20, 20 }, { 25, 25 }, { 0, 0 } },
        { "wholly outside the source", { 0, 0 }, { 3, 3 }, { 9, 7 } },
        { "empty rectangle", { 4, 4 }, { 4, 6 }, { 0, 0 } },
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(describe(c));
        // Fresh bitmaps for each case keep the pixels of one copy from passing for those of the
        // next.
        MemoryBitmap source(kSourceW, kSourceH, sourcePattern);
        MemoryBitmap target(kTargetW, kTargetH, [](int, int) { return kSentinel; });
        ASSERT_TRUE(source.valid() && target.valid());
        POINTL points[3] = { c.targetLowerLeft, c.targetUpperRight, c.sourceLowerLeft };
        // A copy that is clipped away entirely, or whose rectangle is empty, still counts as a
        // success.
        ASSERT_EQ(GPI_OK, GpiBitBlt(target.hps, source.hps, 3, points, ROP_SRCCOPY, BBO_IGNORE));
        hx::ScreenImage result = target.image();
        for (int y = 0; y < kTargetH; ++y) {
            for (int x = 0; x < kTargetW; ++x) {
                // Goes back from the target pixel to its source pixel. In "target left edge", x =
                // 0 gives 0 - (-3) + 0 = 3, so the three source columns before it fall off the
                // edge.
                int sx = x - c.targetLowerLeft.x + c.sourceLowerLeft.x;
                int sy = y - c.targetLowerLeft.y + c.sourceLowerLeft.y;
                // The upper bounds are exclusive: "inside both" covers columns 1 to 4 and rows 1
                // to 3. For "empty rectangle", x >= 4 and x < 4 cannot both hold, so the whole
                // target must keep the sentinel.
                bool inTarget = x >= c.targetLowerLeft.x && x < c.targetUpperRight.x && y >= c.targetLowerLeft.y
                    && y < c.targetUpperRight.y;
                // In "source right edge", sx is x + 5, so only target columns 0 to 2 find a source
                // pixel (5, 6 and 7) and columns 3 to 5 stay untouched.
                bool inSource = sx >= 0 && sx < kSourceW && sy >= 0 && sy < kSourceH;
                uint32_t expected = inTarget && inSource ? sourcePattern(sx, sy) : kSentinel;
                ASSERT_EQ(expected, result.at(x, y)) << "at " << x << "," << y;
            }
        }
    }
}

// Four points stretch: each target pixel shows the source pixel under its
// centre.
TEST(GraphicsBlit, StretchTakesTheNearestPixel)
{
    struct StretchCase {
        const char* name;
        int sourceW, sourceH, targetW, targetH;
        // Source column and row shown by each target column and row.
        std::vector<int> columns, rows;
    };
    // A centre that falls exactly between two source pixels takes the higher one. When halving,
    // column 0 has its centre at 0.5 * 2 = 1.0 and shows source column 1, hence 1, 3, 5. For 3
    // onto 5 the centres are 0.3, 0.9, 1.5, 2.1 and 2.7, which cut down to 0, 0, 1, 2, 2.
    const StretchCase cases[] = {
        { "double", 3, 2, 6, 4, { 0, 0, 1, 1, 2, 2 }, { 0, 0, 1, 1 } },
        { "triple", 2, 2, 6, 6, { 0, 0, 0, 1, 1, 1 }, { 0, 0, 0, 1, 1, 1 } },
        { "halve", 6, 4, 3, 2, { 1, 3, 5 }, { 1, 3 } },
        { "uneven", 3, 1, 5, 1, { 0, 0, 1, 2, 2 }, { 0 } },
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBitmap source(c.sourceW, c.sourceH, sourcePattern);
        MemoryBitmap target(c.targetW, c.targetH);
        // The target's two corners come first, then the source's two. The ratio of both rectangles
        // sets the scale.
        POINTL points[4] = { { 0, 0 }, { c.targetW, c.targetH }, { 0, 0 }, { c.sourceW, c.sourceH } };
        ASSERT_EQ(GPI_OK, GpiBitBlt(target.hps, source.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE));
        hx::ScreenImage result = target.image();
        for (int y = 0; y < c.targetH; ++y)
            for (int x = 0; x < c.targetW; ++x)
                ASSERT_EQ(sourcePattern(c.columns[x], c.rows[y]), result.at(x, y)) << "at " << x << "," << y;
    }
}

// Long runs of uneven ratios: every target pixel shows the source pixel
// under its centre, also the last ones of a run of hundreds, and each
// source row reaches the rows it covers.
TEST(GraphicsBlit, StretchOfUnevenRatiosKeepsToTheCentresOverLongRuns)
{
    // Covers enlarging, shrinking and a ratio close to one, where a small error per step would add
    // up along the run.
    const struct {
        int source, target;
    } sizes[] = { { 7, 300 }, { 300, 7 }, { 66, 200 }, { 200, 66 }, { 3, 1000 }, { 999, 1000 } };
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.source) + " onto " + std::to_string(c.target));
        MemoryBitmap source(c.source, 3, sourcePattern);
        MemoryBitmap target(c.target, 5);
        POINTL points[4] = { { 0, 0 }, { c.target, 5 }, { 0, 0 }, { c.source, 3 } };
        ASSERT_EQ(GPI_OK, GpiBitBlt(target.hps, source.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE));
        hx::ScreenImage result = target.image();
        for (int y = 0; y < 5; ++y) {
            // Centre y + 1/2 of 5 rows maps to (2y + 1) * 3 / 10.
            int sy = (2 * y + 1) * 3 / 10;
            for (int x = 0; x < c.target; ++x) {
                // The centre x + 1/2 times source / target, with both sides doubled to stay in
                // whole numbers. For 7 onto 300 the last column gives 599 * 7 / 600 = 6, the last
                // source column.
                int sx = static_cast<int>((2LL * x + 1) * c.source / (2LL * c.target));
                ASSERT_EQ(sourcePattern(sx, sy), result.at(x, y)) << "at " << x << "," << y;
            }
        }
    }
}

// The magnifier's paint: the centre part of a bitmap enlarged over a bigger
// target, with the stretched source partly off the source's edge.
TEST(GraphicsBlit, StretchClipsSourcePixelsOutsideTheSource)
{
    MemoryBitmap source(4, 4, sourcePattern);
    MemoryBitmap target(8, 8, [](int, int) { return kSentinel; });
    // The source rectangle runs two pixels past the 4 by 4 source on both axes. The scale still
    // follows from the full rectangles, 8 onto 4, and not from the part that exists.
    POINTL points[4] = { { 0, 0 }, { 8, 8 }, { 2, 2 }, { 6, 6 } };
    ASSERT_EQ(GPI_OK, GpiBitBlt(target.hps, source.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE));
    hx::ScreenImage result = target.image();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Target columns 0 to 3 read source columns 2 and 3. From column 4 on, sx is 4 or
            // more, so only the lower left quarter of the target is painted.
            int sx = 2 + x / 2, sy = 2 + y / 2;
            uint32_t expected = sx < 4 && sy < 4 ? sourcePattern(sx, sy) : kSentinel;
            ASSERT_EQ(expected, result.at(x, y)) << "at " << x << "," << y;
        }
    }
}

TEST(GraphicsBlit, ConstantRasterOperationsFillTheClippedTarget)
{
    const struct {
        LONG rop;
        uint32_t colour;
    } cases[] = { { ROP_ZERO, 0x00000000 }, { ROP_ONE, 0x00FFFFFF } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rop);
        MemoryBitmap target(4, 4, [](int, int) { return kSentinel; });
        // Clipped to the 4 by 4 target, this leaves columns 2 and 3 of rows 0 and 1.
        POINTL points[2] = { { 2, -1 }, { 9, 2 } };
        // These operations read no source, so a null source handle and two points are enough. The
        // same two points are refused for a copy in the test below.
        ASSERT_EQ(GPI_OK, GpiBitBlt(target.hps, 0, 2, points, c.rop, BBO_IGNORE));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(x >= 2 && y < 2 ? c.colour : kSentinel, target.at(x, y)) << x << "," << y;
    }
}

TEST(GraphicsBlit, BadArgumentsFailWithTheirError)
{
    MemoryBitmap source(4, 4, sourcePattern);
    MemoryBitmap target(4, 4, [](int, int) { return kSentinel; });
    // A memory device context with no bitmap selected into it, for the two cases that expect
    // PMERR_BITMAP_NOT_SELECTED.
    HDC bareDc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    HPS bare = GpiCreatePS(0, bareDc, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    POINTL points[4] = { { 0, 0 }, { 4, 4 }, { 0, 0 }, { 4, 4 } };
    // Far enough out that a width would overflow.
    POINTL huge[4] = { { -2000000000, 0 }, { 2000000000, 4 }, { 0, 0 }, { 4, 4 } };
    // Each row spoils one argument of an otherwise valid call, so the error can be tied to it. The
    // huge rectangle is 4,000,000,000 wide, more than a signed 32-bit number holds. The "five
    // points" row passes an array of four, so the count has to be refused before a fifth point is
    // read.
    const struct {
        const char* name;
        HPS target, source;
        LONG count, rop;
        ULONG options;
        const POINTL* points;
        ULONG error;
    } cases[] = {
        { "stale target", target.hps ^ 0x00010000, source.hps, 3, ROP_SRCCOPY, BBO_IGNORE, points, PMERR_INVALID_HPS },
        { "bad source", target.hps, 0, 3, ROP_SRCCOPY, BBO_IGNORE, points, PMERR_INVALID_HPS },
        { "source without bitmap", target.hps, bare, 3, ROP_SRCCOPY, BBO_IGNORE, points, PMERR_BITMAP_NOT_SELECTED },
        { "target without bitmap", bare, source.hps, 3, ROP_SRCCOPY, BBO_IGNORE, points, PMERR_BITMAP_NOT_SELECTED },
        { "two points for a copy", target.hps, source.hps, 2, ROP_SRCCOPY, BBO_IGNORE, points,
            PMERR_PARAMETER_OUT_OF_RANGE },
        { "five points", target.hps, source.hps, 5, ROP_SRCCOPY, BBO_IGNORE, points, PMERR_PARAMETER_OUT_OF_RANGE },
        { "unknown raster operation", target.hps, source.hps, 3, 0x66, BBO_IGNORE, points,
            PMERR_PARAMETER_OUT_OF_RANGE },
        { "unknown option", target.hps, source.hps, 3, ROP_SRCCOPY, 7, points, PMERR_PARAMETER_OUT_OF_RANGE },
        { "no points", target.hps, source.hps, 3, ROP_SRCCOPY, BBO_IGNORE, nullptr, PMERR_PARAMETER_OUT_OF_RANGE },
        { "coordinates out of range", target.hps, source.hps, 4, ROP_SRCCOPY, BBO_IGNORE, huge,
            PMERR_PARAMETER_OUT_OF_RANGE },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the last error also resets it, so the value read after the blit belongs to this
        // case.
        WinGetLastError(0);
        EXPECT_EQ(GPI_ERROR, GpiBitBlt(c.target, c.source, c.count, c.points, c.rop, c.options));
        EXPECT_EQ(c.error, WinGetLastError(0));
    }
    EXPECT_EQ(kSentinel, target.at(0, 0));
    // The presentation space is associated with the device context, so it goes first.
    GpiDestroyPS(bare);
    DevCloseDC(bareDc);
}

// A blit within one bitmap reads the source as it was before the copy.
TEST(GraphicsBlit, OverlappingCopyWithinOneBitmap)
{
    MemoryBitmap bitmap(6, 1, sourcePattern);
    // Shifts the row right by one: columns 0 1 2 3 4 5 become 0 0 1 2 3 4. Copying in place from
    // left to right would instead spread column 0 over the whole row.
    POINTL points[3] = { { 1, 0 }, { 6, 1 }, { 0, 0 } };
    ASSERT_EQ(GPI_OK, GpiBitBlt(bitmap.hps, bitmap.hps, 3, points, ROP_SRCCOPY, BBO_IGNORE));
    hx::ScreenImage result = bitmap.image();
    // Column 0 lies outside the target rectangle and keeps its value.
    EXPECT_EQ(sourcePattern(0, 0), result.at(0, 0));
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(sourcePattern(x - 1, 0), result.at(x, 0)) << x;
}
