// Device contexts, presentation spaces and bitmaps: handles checked on
// every use, selection rules, capabilities.
#include "tests/support/TemporaryPrefix.h"
#include "MemoryBitmap.h"
#include "host/graphics/GraphicsState.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The program's own prefix: the graphics calls open the desktop of one.
const hx::test::TemporaryPrefix prefix("hx-graphics");

// Sets only the size, planes and bit count. cbFix keeps the value the type gives it, which the
// accepted cases rely on and the wrong-length case overwrites.
BITMAPINFOHEADER2 header(ULONG cx, ULONG cy, USHORT bits = 32)
{
    BITMAPINFOHEADER2 h;
    h.cx = cx;
    h.cy = cy;
    h.cPlanes = 1;
    h.cBitCount = bits;
    return h;
}

} // namespace

TEST(GraphicsObjects, TheBackgroundIsAColourOrTheDefaultWithOneWarning)
{
    struct Case {
        const char* value;
        uint32_t colour;
        bool warns;
    };
    // An empty value means the default and is no error. Fewer than six digits are accepted as a
    // plain hex number, so "ff" gives 0x0000FF, while seven digits, a sign or a bare "0x" fall
    // back to 406080 with a warning.
    const Case cases[] = {
        { "", 0x406080, false },
        { "102030", 0x102030, false },
        { "0xA0b0C0", 0xA0B0C0, false },
        { "ff", 0xFF, false },
        { "zzz", 0x406080, true },
        { "-1", 0x406080, true },
        { "+102030", 0x406080, true },
        { "1020304", 0x406080, true },
        { "0x", 0x406080, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        hx::test::TemporaryPrefix::writeSystemIni(std::string("[Graphics]\nBackground=") + c.value + "\n");
        ::testing::internal::CaptureStderr();
        // Asked twice within one capture: both calls must give the same colour, but a bad value
        // may warn only the first time. The next bad value in the table must warn again.
        EXPECT_EQ(hx::gfx::GraphicsState::configuredBackground(), c.colour);
        EXPECT_EQ(hx::gfx::GraphicsState::configuredBackground(), c.colour);
        std::string err = ::testing::internal::GetCapturedStderr();
        // Each warning is one line, so counting line ends counts warnings, and a valid value must
        // leave stderr empty.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.warns ? 1 : 0) << err;
        if (c.warns) {
            EXPECT_NE(err.find(std::string("[Graphics] Background=") + c.value + " is not valid; using 406080"),
                std::string::npos)
                << err;
        }
    }
    // The prefix is shared by the whole process, so the last bad value must not stay behind for
    // later tests.
    hx::test::TemporaryPrefix::writeSystemIni("[System]\n");
}

TEST(GraphicsObjects, MemoryContextHasTheScreenFormat)
{
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    ASSERT_NE(0u, hdc);
    // Starts at -1 so that an entry the query leaves unwritten cannot pass for a real answer.
    LONG caps[2] = { -1, -1 };
    // Asks for two consecutive capabilities from the planes on; the second is the bit count, 32.
    ASSERT_TRUE(DevQueryCaps(hdc, CAPS_COLOR_PLANES, 2, caps));
    EXPECT_EQ(1, caps[0]);
    EXPECT_EQ(32, caps[1]);
    EXPECT_EQ(0u, DevCloseDC(hdc));
    EXPECT_FALSE(DevQueryCaps(hdc, CAPS_COLOR_PLANES, 1, caps));
    EXPECT_EQ(PMERR_INVALID_HDC, WinGetLastError(0));
}

TEST(GraphicsObjects, SetBitmapReturnsThePreviousOne)
{
    MemoryBitmap memory(2, 2);
    // 3 by 3 against the fixture's 2 by 2, so the image width tells which bitmap is selected.
    BITMAPINFOHEADER2 h = header(3, 3);
    HBITMAP second = GpiCreateBitmap(memory.hps, &h, 0, nullptr, nullptr);
    ASSERT_NE(0u, second);
    EXPECT_EQ(memory.hbm, GpiSetBitmap(memory.hps, second));
    EXPECT_EQ(3, memory.image().width);
    // Selecting 0 only deselects. It hands back the second bitmap, which can then be deleted; the
    // next call returns 0 because nothing was selected.
    EXPECT_EQ(second, GpiSetBitmap(memory.hps, 0));
    EXPECT_EQ(0u, GpiSetBitmap(memory.hps, memory.hbm));
    EXPECT_TRUE(GpiDeleteBitmap(second));
    // The deleted handle is stale now, also for selection.
    EXPECT_EQ(HBM_ERROR, GpiSetBitmap(memory.hps, second));
    EXPECT_EQ(PMERR_INVALID_HBITMAP, WinGetLastError(0));
}

TEST(GraphicsObjects, SelectedBitmapCannotBeDeletedOrSelectedTwice)
{
    MemoryBitmap first(2, 2);
    MemoryBitmap second(2, 2);
    // The bitmap is still selected in its own space, which blocks both deleting it and selecting
    // it into another space.
    EXPECT_FALSE(GpiDeleteBitmap(first.hbm));
    EXPECT_EQ(PMERR_BITMAP_IN_USE, WinGetLastError(0));
    EXPECT_EQ(HBM_ERROR, GpiSetBitmap(second.hps, first.hbm));
    EXPECT_EQ(PMERR_BITMAP_IN_USE, WinGetLastError(0));
    // The failed selection left the second space's own bitmap in place.
    EXPECT_EQ(2, second.image().width);
}

TEST(GraphicsObjects, ContextKeepsItsSpaceUntilTheSpaceIsDestroyed)
{
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    HPS hps = GpiCreatePS(0, hdc, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    ASSERT_NE(0u, hps);
    // The context already has a space associated with it, so a second one is refused with 0.
    EXPECT_EQ(0u, GpiCreatePS(0, hdc, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC));
    EXPECT_EQ(PMERR_HDC_IN_USE, WinGetLastError(0));
    // DevCloseDC reports failure by returning the handle it was given and success by returning 0.
    // The same call succeeds below once the space is gone.
    EXPECT_EQ(hdc, DevCloseDC(hdc));
    EXPECT_TRUE(GpiDestroyPS(hps));
    EXPECT_FALSE(GpiDestroyPS(hps));
    EXPECT_EQ(0u, DevCloseDC(hdc));
}

TEST(GraphicsObjects, BitmapHeadersAreChecked)
{
    MemoryBitmap memory(1, 1);
    const struct {
        const char* name;
        BITMAPINFOHEADER2 header;
        bool accepted;
    } cases[] = {
        { "32 bits", header(4, 4, 32), true },
        { "24 bits", header(4, 4, 24), true },
        { "zero width", header(0, 4), false },
        { "too high", header(4, 100000), false },
        { "odd bit count", header(4, 4, 7), false },
        { "two planes",
            [] {
                // Changes one field of an otherwise accepted header, so only that field can cause
                // the refusal.
                auto h = header(4, 4);
                h.cPlanes = 2;
                return h;
            }(),
            false },
        { "wrong length",
            [] {
                auto h = header(4, 4);
                h.cbFix = 40;
                return h;
            }(),
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP hbm = GpiCreateBitmap(memory.hps, &c.header, 0, nullptr, nullptr);
        EXPECT_EQ(c.accepted, hbm != 0);
        if (hbm)
            EXPECT_TRUE(GpiDeleteBitmap(hbm));
        else
            EXPECT_EQ(PMERR_PARAMETER_OUT_OF_RANGE, WinGetLastError(0));
    }
    // A valid header, so the missing presentation space is the only thing left to refuse.
    BITMAPINFOHEADER2 h = header(2, 2);
    EXPECT_EQ(0u, GpiCreateBitmap(0, &h, 0, nullptr, nullptr));
    EXPECT_EQ(PMERR_INVALID_HPS, WinGetLastError(0));
}

TEST(GraphicsObjects, HandlesOfOneKindAreNoHandlesOfAnother)
{
    MemoryBitmap memory(1, 1);
    EXPECT_FALSE(GpiDestroyPS(memory.hdc));
    EXPECT_EQ(memory.hps, DevCloseDC(memory.hps));
    EXPECT_FALSE(GpiDeleteBitmap(memory.hps));
    // HBM_ERROR keeps a refused call apart from 0, which would mean that no bitmap was selected
    // before.
    EXPECT_EQ(HBM_ERROR, GpiSetBitmap(memory.hbm, 0));
    // None of the refused calls may have destroyed or changed the objects whose handles they were
    // given.
    EXPECT_TRUE(memory.valid());
}
