// The toolkit's memory bitmap: creation and replacement, both copies and
// their rectangle forms, taking over a foreign bitmap, and failed copies
// that are reported and survived.
#include "lite/LiteBitmap.h"
#include "lite/LiteWindowResources.h"
#include "tests/host/graphics/MemoryBitmap.h"
#include "tests/host/graphics/PatternWindows.h"

#include <halvix/errors.h>
#include <halvix/host/Screenshot.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Moves known pixels through a LiteBitmap and checks where each one lands. A source filled from
// sourcePattern is copied in with BitBltGet, out again with BitBltPut, and the result is read back
// with imageOf or the target's own image. As the pattern is computed from the coordinates, the
// expected value of a copied pixel is the pattern at the place it came from. Failed copies return
// false and leave the object usable, while a failed creation ends the process and so runs in a
// child.
uint32_t sourcePattern(int x, int y)
{
    return pattern::at(x, y);
}

// The image takes its size from the bitmap now selected in hps, which is how the tests see that a
// replacement reached the presentation space and not just the object's fields.
hx::ScreenImage imageOf(HPS hps)
{
    hx::ScreenImage image;
    hx::capturePresentationSpace(hps, image);
    return image;
}

class LiteBitmapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pattern::usePrivatePrefix(); }
    // Runs before each test, but there is no matching release: later calls on the same thread find
    // the record already made.
    void SetUp() override { LiteWindowResources::threadInit(false); }
};

} // namespace

TEST_F(LiteBitmapTest, CreateAgainReplacesTheBitmapWithoutLeakingIt)
{
    LiteBitmap bitmap(10, 8, 0);
    HBITMAP first = bitmap.hbm;
    ASSERT_NE(0u, first);
    EXPECT_TRUE(bitmap.ownsBitmap);
    bitmap.create(10, 8, 0);
    EXPECT_NE(first, bitmap.hbm);
    // The first bitmap is gone, not merely deselected.
    EXPECT_FALSE(GpiDeleteBitmap(first));
    // The last error is read directly after the failed delete, before another call can change it.
    EXPECT_EQ(PMERR_INVALID_HBITMAP, WinGetLastError(0));
    bitmap.create(30, 20, 32);
    hx::ScreenImage image = imageOf(bitmap.hps);
    EXPECT_EQ(30, image.width);
    EXPECT_EQ(20, image.height);
    EXPECT_EQ(30, bitmap.cx);
    EXPECT_EQ(20, bitmap.cy);
}

TEST_F(LiteBitmapTest, ScreenFormatComesFromTheDeviceContext)
{
    LiteBitmap bitmap(4, 4, 0);
    LONG caps[2] = { 0, 0 };
    // One query fills two consecutive capabilities: the colour planes, then the bit count.
    ASSERT_TRUE(DevQueryCaps(bitmap.hdc, CAPS_COLOR_PLANES, 2, caps));
    EXPECT_EQ(1, caps[0]);
    EXPECT_EQ(32, caps[1]);
    EXPECT_NE(0u, bitmap.hbm);
}

TEST_F(LiteBitmapTest, GetCopiesItsSizeFromTheSourcePoint)
{
    MemoryBitmap source(20, 20, sourcePattern);
    LiteBitmap bitmap(5, 4, 0);
    // The point lies in the source and maps to the bitmap's (0,0), so bitmap pixel (4,3) must hold
    // source pixel (11,6).
    ASSERT_TRUE(bitmap.BitBltGet(source.hps, { 7, 3 }, ROP_SRCCOPY));
    hx::ScreenImage image = imageOf(bitmap.hps);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(sourcePattern(7 + x, 3 + y), image.at(x, y)) << x << "," << y;
}

TEST_F(LiteBitmapTest, PutPlacesTheWholeBitmapAtTheTargetPoint)
{
    MemoryBitmap source(20, 20, sourcePattern);
    MemoryBitmap target(12, 12);
    LiteBitmap bitmap(5, 4, 0);
    ASSERT_TRUE(bitmap.BitBltGet(source.hps, { 2, 2 }, ROP_SRCCOPY));
    ASSERT_TRUE(bitmap.BitBltPut(target.hps, { 6, 1 }, ROP_SRCCOPY));
    hx::ScreenImage image = target.image();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            bool inside = x >= 6 && x < 11 && y >= 1 && y < 5;
            // Two offsets combine here. Target (6,1) shows bitmap (0,0), which came from source
            // (2,2), hence x - 6 + 2 = x - 4 and y - 1 + 2 = y + 1. Pixels outside must still have
            // the target's initial 0.
            ASSERT_EQ(inside ? sourcePattern(x - 4, y + 1) : 0u, image.at(x, y)) << x << "," << y;
        }
    }
}

TEST_F(LiteBitmapTest, RectangleFormsCopyOnlyTheRectangle)
{
    MemoryBitmap source(20, 20, sourcePattern);
    LiteBitmap bitmap(8, 8, 0);
    // Clears the whole bitmap first, so that a pixel written outside the rectangle shows up as
    // non-zero.
    ASSERT_TRUE(bitmap.BitBltGet(source.hps, { 0, 0 }, ROP_ZERO));
    // The rectangle lies in the bitmap and excludes its right and top edges: columns 2 to 4, rows
    // 3 to 6. The point is the source position of its first corner, so bitmap (4,6) takes source
    // (12,14).
    ASSERT_TRUE(bitmap.BitBltGet(source.hps, { 10, 11 }, RECTL { 2, 3, 5, 7 }, ROP_SRCCOPY));
    hx::ScreenImage image = imageOf(bitmap.hps);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 7;
            ASSERT_EQ(inside ? sourcePattern(10 + x - 2, 11 + y - 3) : 0u, image.at(x, y)) << x << "," << y;
        }
    }
    MemoryBitmap target(6, 6);
    // Now the rectangle selects what to read from the bitmap, and the point is where it goes in
    // the target. Target (1,1) gets bitmap (2,3), which is source (10,11).
    ASSERT_TRUE(bitmap.BitBltPut(target.hps, { 1, 1 }, RECTL { 2, 3, 4, 5 }, ROP_SRCCOPY));
    hx::ScreenImage put = target.image();
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            ASSERT_EQ(inside ? sourcePattern(10 + x - 1, 11 + y - 1) : 0u, put.at(x, y)) << x << "," << y;
        }
    }
}

TEST_F(LiteBitmapTest, FailedCopiesAreReportedAndSurvived)
{
    MemoryBitmap source(20, 20, sourcePattern);
    LiteBitmap bitmap(4, 4, 0);
    // Gives the bitmap a known content, which the last check expects to find after three failures.
    ASSERT_TRUE(bitmap.BitBltGet(source.hps, { 1, 1 }, ROP_SRCCOPY));
    const struct {
        const char* name;
        bool (*copy)(LiteBitmap&);
        std::string line;
    } cases[] = {
        { "get from a bad space",
            [](LiteBitmap& b) {
                return b.BitBltGet(0, { 0, 0 }, ROP_SRCCOPY);
            },
            "Error: Lumenar Error in function GpiBitBlt RC=8193/0x2001 in procedure LiteBitmap::BitBltGet Parm=204\n" },
        { "put into a bad space",
            [](LiteBitmap& b) {
                return b.BitBltPut(0x7FFF0001, { 0, 0 }, ROP_SRCCOPY);
            },
            "Error: Lumenar Error in function GpiBitBlt RC=8193/0x2001 in procedure LiteBitmap::BitBltPut Parm=204\n" },
        { "unknown raster operation",
            [](LiteBitmap& b) {
                // Both spaces are valid here, so the code differs from the two rows above. Parm
                // carries the raster operation: 0x66 is 102, as ROP_SRCCOPY is 204.
                return b.BitBltPut(b.hps, { 0, 0 }, 0x66);
            },
            "Error: Lumenar Error in function GpiBitBlt RC=4099/0x1003 in procedure LiteBitmap::BitBltPut Parm=102\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The result is kept and checked only after both captures end, so that a failed
        // expectation is not swallowed by them.
        bool copied = c.copy(bitmap);
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(copied);
        EXPECT_EQ(c.line, err);
        EXPECT_EQ(c.line, out);
    }
    // The bitmap kept what the last good copy put there.
    EXPECT_EQ(sourcePattern(1, 1), imageOf(bitmap.hps).at(0, 0));
}

TEST_F(LiteBitmapTest, ForeignBitmapIsTakenOverButNotDeleted)
{
    LiteBitmap bitmap(4, 4, 0);
    HBITMAP own = bitmap.hbm;
    // Only its presentation space is needed, to create a bitmap that the object under test did not
    // make.
    MemoryBitmap lender(1, 1);
    BITMAPINFOHEADER2 header;
    header.cx = 6;
    header.cy = 2;
    header.cPlanes = 1;
    header.cBitCount = 32;
    HBITMAP foreign = GpiCreateBitmap(lender.hps, &header, 0, nullptr, nullptr);
    bitmap.SetBitmap(foreign, 6, 2);
    EXPECT_EQ(foreign, bitmap.hbm);
    EXPECT_FALSE(bitmap.ownsBitmap);
    EXPECT_EQ(6, imageOf(bitmap.hps).width);
    // The bitmap made by the object itself went with the exchange.
    EXPECT_FALSE(GpiDeleteBitmap(own));
    // Lets go of the foreign bitmap without deleting it; the successful delete below shows that it
    // still existed.
    bitmap.releaseBitmap();
    EXPECT_EQ(0u, bitmap.hbm);
    EXPECT_TRUE(GpiDeleteBitmap(foreign));
}

// Creation failures end the process with the call's code, as every fatal
// report does. The pixel count is reported in 32 bits: a size too large to
// make gives its product's low 32 bits, not an overflow.
TEST_F(LiteBitmapTest, UncreatableBitmapIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::int32_t cx, cy;
        USHORT bits;
        const char* parm;
    } cases[] = {
        { "unsupported bit count", 3, 5, 7, "Parm=15\n" },
        { "too large, pixel count beyond 32 bits", 65536, 65537, 32, "Parm=65536\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor does not return. The process status keeps the low 8 bits of the code, so
        // 4099 (0x1003) ends as 3. For the second row, 65536 * 65537 is 2^32 + 65536, which leaves
        // 65536.
        EXPECT_EXIT({ LiteBitmap bitmap(c.cx, c.cy, c.bits); },
            ::testing::ExitedWithCode(PMERR_PARAMETER_OUT_OF_RANGE & 0xFF),
            std::string("Error: Lumenar Error in function GpiCreateBitmap RC=4099/0x1003 in procedure LiteBitmap ")
                + c.parm);
    }
}
