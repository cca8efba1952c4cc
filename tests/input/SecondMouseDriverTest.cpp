/*
 * Checks what a SecondMouse sends to the pointer driver when it is built and when it is destroyed:
 * mode, parameters, tables and scroll mode. The constructor reads g_settings, so a test fills that
 * in first, builds the mouse and then compares the driver's snapshot byte by byte. The scroll
 * tables are also built and checked on their own, without a driver. Since the driver is shared, a
 * test that must tell one mouse's bytes from those of the last one resets or overwrites them
 * first.
 */
#include "SecondMouseFixture.h"

#include <halvix/host/MouseDriver.h>

#include <algorithm>

namespace {

class DriverChannelTest : public SecondMouseTest {
protected:
    void SetUp() override
    {
        SecondMouseTest::SetUp();
        g_settings.buildTuningTables();
        g_settings.ptsOn = 1;
        g_settings.ptsLeft = 0;
        g_settings.ptsDrag = 1;
        g_settings.ptsPR = 1;
        // These levels pick the tuning bytes that the expected parameter strings hold, so a change
        // here changes every row of them.
        g_settings.speed = 3;
        g_settings.touch = 2;
        g_settings.pace = 1;
        g_settings.mouseScrollingSpeed = 2;
        g_settings.mousePagekeys = 1;
        g_settings.mouseTabkeys = 0;
    }
};

} // namespace

TEST_F(DriverChannelTest, EachSourceSendsItsModeParametersAndTables)
{
    struct Row {
        const char* name;
        int twoEnabled, func, source;
        bool ok;
        // Sources 2 and 4 share mode 0x02, source 3 gives 0x04 and source 5 gives 0x08. With
        // twoEnabled 0 or func 1 the mode is 0 whatever the source.
        std::uint8_t mode;
        const char* params;
    };
    // Tuning tables at speed level 3, touch 2 and pace 1 of the default tables.
    const Row rows[] = {
        { "disabled", 0, 2, 3, true, 0x00, "1000 00 01 00 01 72 A0 1A 0A 0A 26 69 000000" },
        { "A", 1, 2, 2, true, 0x02, "1000 01 01 00 01 72 A0 1A 0A 0A 26 69 000000" },
        { "B", 1, 3, 3, true, 0x04, "1000 01 01 00 01 72 A0 1A 0A 0A 26 69 000000" },
        { "3", 1, 4, 4, true, 0x02, "1000 00 01 00 01 72 A0 1A 0A 0A 26 69 000000" },
        { "2", 1, 2, 5, true, 0x08, "1000 00 01 00 01 72 A0 1A 0A 0A 26 69 000000" },
        { "function N disables", 1, 1, 5, true, 0x00, "1000 00 01 00 01 72 A0 1A 0A 0A 26 69 000000" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the last row sent, which could otherwise pass for this row's bytes.
        hx::MouseDriver::shared().reset();
        selectSource(row.twoEnabled, row.func, row.source);
        // Borrows the row's number as a changing value, to show that the setting arrives unchanged
        // as the driver's scroll mode.
        g_settings.useLMScroll = row.source;
        RecordingSecondMouse mouse(ARGV);
        EXPECT_EQ(mouse.Ok(), row.ok);
        EXPECT_NE(mouse.hDriverOk, 0u);
        hx::MouseDriverSnapshot s = hx::MouseDriver::shared().snapshot();
        EXPECT_EQ(s.mode, row.mode);
        std::string params = row.params;
        // The spaces only make the rows readable.
        params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
        EXPECT_EQ(hexBytes(s.params.data(), 16), params);
        EXPECT_EQ(hexBytes(s.tables.data(), 18),
            "0300"
            "0101010101020406"
            "0010050301010101");
        // The packet goes back as read, with the driver's bit 0 kept.
        std::uint8_t packet[16] = { 16, 0, static_cast<std::uint8_t>(row.mode | 1) };
        // With mode 0x04 the third byte is 0x05; the bytes after it stay 0.
        EXPECT_EQ(hexBytes(s.written.data(), 16), hexBytes(packet, 16));
        EXPECT_EQ(s.scrollMode, row.source);
    }
}

TEST_F(DriverChannelTest, ScrollTableFlagsAndRowsFollowTheSystemValues)
{
    struct Row {
        int speed, pagekeys, tabkeys;
        const char* tables;
    };
    // The first word holds flags, low byte first: 2 for page keys, 4 for tab keys, and 1 in each
    // row but the one with speed 4. Speed 3 with both keys gives 1 + 2 + 4 = 7, so 0700. Speeds 4,
    // 9 and -1 have no table row and leave both tables zero, while the key flags still follow
    // their settings.
    const Row rows[] = {
        { 0, 0, 0,
            "0100"
            "0101010101010204"
            "0012060302010101" },
        { 1, 0, 1,
            "0500"
            "0101010101010102"
            "00160A0604020101" },
        { 3, 1, 1,
            "0700"
            "0101010101010204"
            "0012060302010101" },
        { 4, 1, 0,
            "0200"
            "0000000000000000"
            "0000000000000000" },
        { 9, 0, 0,
            "0100"
            "0000000000000000"
            "0000000000000000" },
        { -1, 0, 0,
            "0100"
            "0000000000000000"
            "0000000000000000" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        g_settings.mouseScrollingSpeed = row.speed;
        g_settings.mousePagekeys = row.pagekeys;
        g_settings.mouseTabkeys = row.tabkeys;
        ScrollTablePacket t = SecondMouse::BuildScrollTables();
        // Compares the raw bytes, so the struct must stay at 18 bytes without padding: 2 of flags
        // and two tables of 8.
        EXPECT_EQ(hexBytes(reinterpret_cast<const std::uint8_t*>(&t), sizeof t), row.tables);
    }
}

TEST_F(DriverChannelTest, PlainStatusOfAnUnusableDriver)
{
    useDevices("SecondPointer=none");
    struct Row {
        int source;
        bool ok;
    };
    // Source 1 comes with twoEnabled 0, so the mouse is fine without a device; 2 and 5 need one
    // and fail.
    for (Row row : { Row { 1, true }, Row { 2, false }, Row { 5, false } }) {
        SCOPED_TRACE(row.source);
        selectSource(row.source != 1, 2, row.source);
        g_settings.useLMScroll = 1;
        RecordingSecondMouse mouse(ARGV);
        EXPECT_EQ(mouse.Ok(), row.ok);
        EXPECT_EQ(mouse.hDriverOk, 0u);
        EXPECT_NE(mouse.hDriver, 0u) << "kept for the destructor's close";
        hx::MouseDriverSnapshot s = hx::MouseDriver::shared().snapshot();
        EXPECT_FALSE(s.tablesSent || s.paramsSent || s.packetWritten) << "only the status query was asked";
        // The scroll mode gets through even though the driver has no usable device.
        EXPECT_EQ(s.scrollMode, 1);
    }
}

TEST_F(DriverChannelTest, DestructorClearsTheModeAndResendsParametersOnlyWhenStopping)
{
    for (int stopping : { 0, 1 }) {
        SCOPED_TRACE(stopping);
        hx::MouseDriver::shared().reset();
        selectSource(1, 2, 3);
        auto* mouse = new RecordingSecondMouse(ARGV);
        EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode, 0x04);
        std::uint8_t blank[16] = {};
        // Overwrites what the constructor sent, so that a first byte of 16 afterwards can only
        // come from the destructor sending the parameters again.
        hx::MouseDriver::shared().setParams(blank);
        g_settings.stopRequested = stopping;
        // Deleted by hand, so that the snapshot can be taken after the destructor has run.
        delete mouse;
        hx::MouseDriverSnapshot s = hx::MouseDriver::shared().snapshot();
        EXPECT_EQ(s.mode, 0);
        EXPECT_EQ(s.params[0], stopping ? 16 : 0);
    }
}

TEST_F(DriverChannelTest, SerialSourceDetectsThePortFirst)
{
    useDevices("");
    selectSource(1, 2, Settings::SerialSource);
    // Capturing starts before the mouse is made, because the constructor itself prints the
    // message.
    testing::internal::CaptureStdout();
    RecordingSecondMouse mouse(ARGV);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Velmar: Unable to detect mouse on COM1 thru COM0\n");
    EXPECT_FALSE(mouse.Ok());
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode, 0) << "the serial mouse needs no driver mode";
}
