/*
 * Feeds a mouse driver with pointer words or raw evdev events and compares what the following
 * take() calls hand out. The fixture gives each test a driver on a state file in its own temporary
 * directory, and reads() joins several takes into one string, so that a table row can state a
 * whole sequence of reads. Motion, button state and queued scroll commands stay in the driver
 * between takes, so the table tests reset it and set the mode again for each row before they feed
 * it.
 */
#include "tests/support/PointerWords.h"
#include "tests/support/TemporaryDirectory.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/mousedriver.h>

#include "host/devices/EvdevTranslator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

class MouseDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::make_unique<hx::MouseDriver>(m_file);
        ASSERT_TRUE(m_driver->ok());
    }
    // Drops the driver while its directory still exists; m_dir itself goes later, with the
    // fixture.
    void TearDown() override { m_driver.reset(); }

    // "dx,dy,buttons,scroll" of each read, separated by blanks.
    std::string reads(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) {
            // A take uses up the motion and commands it reports, so the order and number of calls
            // are part of the result.
            hx::MouseDriverTake t = m_driver->take();
            if (i)
                out += ' ';
            out += std::to_string(t.dx) + "," + std::to_string(t.dy) + "," + std::to_string(t.buttons) + ","
                + std::to_string(t.scroll);
        }
        return out;
    }

    void setMode(std::uint8_t bits)
    {
        // Byte 0 is the packet's size and byte 2 the mode, which setMode() also gets as a separate
        // argument. The bytes after it stay 0.
        std::uint8_t packet[16] = { 16, 0, bits };
        m_driver->setMode(bits, packet);
    }

    hx::test::TemporaryDirectory m_dir { "hx-mouse-driver" };
    // Built from m_dir, so it has to stay declared after it.
    std::filesystem::path m_file = m_dir.path() / "driver.state";
    std::unique_ptr<hx::MouseDriver> m_driver;
};

} // namespace

TEST_F(MouseDriverTest, ActiveReadsSumMotionAndQueueTransitions)
{
    struct Row {
        const char* words;
        int readCount;
        const char* expected;
    };
    // The buttons field is a mask: 1 for button 1, 2 for button 2, 3 for both. In the last row the
    // sums are 40000 and -40000: the first read gives 32767 and -32768, the second the remaining
    // 7233 and -7232.
    const Row rows[] = {
        { "move 3 4 move -1 2", 2, "2,6,0,0 0,0,0,0" },
        // A click between two reads: down in one read, up in the next.
        { "click 1", 3, "0,0,1,0 0,0,0,0 0,0,0,0" },
        { "press 2 move 5 0 release 2", 2, "5,0,2,0 0,0,0,0" },
        { "chord", 2, "0,0,3,0 0,0,0,0" },
        // Presses of one poll come together; a release of one of them waits.
        { "press 1 press 2 release 1", 3, "0,0,3,0 0,0,2,0 0,0,2,0" },
        { "press 1 release 1 press 2", 3, "0,0,1,0 0,0,2,0 0,0,2,0" },
        // One scroll command per read, in order.
        { "scroll up scroll left", 3, "0,0,0,1 0,0,0,3 0,0,0,0" },
        // 16-bit clamping keeps the rest for the next read.
        { "move 30000 -30000 move 10000 -10000", 2, "32767,-32768,0,0 7233,-7232,0,0" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        // Two of the rows end with button 2 still down; without the reset the next row would start
        // with it pressed.
        m_driver->reset();
        setMode(0x04);
        ASSERT_TRUE(hx::test::feed(*m_driver, row.words));
        EXPECT_EQ(reads(row.readCount), row.expected);
    }
}

TEST_F(MouseDriverTest, InactiveModeGivesMotionToTheOrdinaryPointer)
{
    // No mode has been set since SetUp(), so this runs at the driver's initial mode 0.
    ASSERT_TRUE(hx::test::feed(*m_driver, "move 7 -2 click 1 scroll down"));
    hx::MouseDriverTake t = m_driver->take();
    EXPECT_EQ(t.dx, 0);
    EXPECT_EQ(t.dy, 0);
    EXPECT_EQ(t.buttons, 0);
    EXPECT_EQ(t.ordinaryDx, 7);
    EXPECT_EQ(t.ordinaryDy, -2);
    EXPECT_EQ(t.scroll, 0) << "no scroll commands with mode 0 and scroll mode 0";

    // The scroll command fed earlier was dropped, not held back: only the one fed after this call
    // comes out below.
    m_driver->setScrollMode(1);
    ASSERT_TRUE(hx::test::feed(*m_driver, "scroll down click 2"));
    EXPECT_EQ(reads(2), "0,0,0,2 0,0,0,0") << "scroll commands still arrive with a scroll mode";
}

TEST_F(MouseDriverTest, RecordsWhatTheServerSent)
{
    std::uint8_t packet[16] = { 16, 0, 0x0F, 1, 0, 0, 0, 0, 9, 9 };
    m_driver->setMode(0x0F, packet);
    std::uint8_t params[16] = { 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0 };
    m_driver->setParams(params);
    std::uint8_t tables[18] = { 7, 0, 1, 1, 1, 1, 1, 1, 2, 4 };
    m_driver->setTables(tables);
    m_driver->setSemaphore(0x12345, 77);

    hx::MouseDriverSnapshot s = m_driver->snapshot();
    EXPECT_EQ(s.mode, DRIVER_MODE_SERVER_BITS) << "bit 0 stays the driver's";
    EXPECT_TRUE(s.packetWritten && s.paramsSent && s.tablesSent);
    // std::equal takes its length from the snapshot's array, so the local arrays must be at least
    // as long as the ones they are compared with.
    EXPECT_TRUE(std::equal(s.written.begin(), s.written.end(), packet));
    EXPECT_TRUE(std::equal(s.params.begin(), s.params.end(), params));
    EXPECT_TRUE(std::equal(s.tables.begin(), s.tables.end(), tables));
    EXPECT_EQ(s.semaphore, 0x12345u);
    EXPECT_EQ(s.semaphorePid, 77);

    // A second mapping of the same file (another process) sees the same.
    hx::MouseDriver other(m_file);
    EXPECT_EQ(other.snapshot().mode, DRIVER_MODE_SERVER_BITS);
    // A reset through one mapping must show in the other, which has been open all along.
    m_driver->reset();
    EXPECT_EQ(other.snapshot().mode, 0);
    EXPECT_FALSE(other.snapshot().paramsSent);
}

TEST_F(MouseDriverTest, EvdevEventsBecomeDriverEvents)
{
    struct Row {
        const char* name;
        std::vector<input_event> events;
        bool active;
        bool scrollOn;
        const char* expected; // reads after the events
    };
    auto ev = [](unsigned short type, unsigned short code, int value) {
        input_event e {};
        e.type = type;
        e.code = code;
        e.value = value;
        return e;
    };
    // Value 2 of a key event is evdev's auto-repeat, so button 2 just stays down. A wheel value of
    // 2 becomes two scroll commands, one per read. The smallest int has no positive counterpart in
    // an int; that row compares only the first two reads and does not fix how many commands are
    // kept.
    const Row rows[] = {
        { "motion", { ev(EV_REL, REL_X, 5), ev(EV_REL, REL_Y, -3), ev(EV_SYN, SYN_REPORT, 0) }, true, false,
            "5,-3,0,0" },
        { "buttons", { ev(EV_KEY, BTN_LEFT, 1), ev(EV_KEY, BTN_LEFT, 0), ev(EV_KEY, BTN_RIGHT, 1) }, true, false,
            "0,0,1,0 0,0,2,0 0,0,2,0" },
        { "key repeat is no transition", { ev(EV_KEY, BTN_RIGHT, 1), ev(EV_KEY, BTN_RIGHT, 2) }, true, false,
            "0,0,2,0 0,0,2,0" },
        { "wheels", { ev(EV_REL, REL_WHEEL, 2), ev(EV_REL, REL_HWHEEL, -1) }, true, false, "0,0,0,1 0,0,0,1 0,0,0,3" },
        { "inactive leaves motion to the system", { ev(EV_REL, REL_X, 5), ev(EV_KEY, BTN_LEFT, 1) }, false, false,
            "0,0,0,0" },
        { "inactive wheel with a scroll mode", { ev(EV_REL, REL_WHEEL, -1) }, false, true, "0,0,0,2" },
        { "a wheel value no device sends", { ev(EV_REL, REL_WHEEL, std::numeric_limits<int>::min()) }, true, false,
            "0,0,0,2 0,0,0,2" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_driver->reset();
        // 0x02 here and 0x04 in the test above both make the driver hand motion to its own reads.
        setMode(row.active ? 0x02 : 0);
        m_driver->setScrollMode(row.scrollOn ? 1 : 0);
        // A new translator for each row, so nothing it may remember carries over.
        hx::EvdevTranslator translator(*m_driver);
        for (const input_event& e : row.events)
            translator.feed(e, row.active, row.scrollOn);
        // One read per blank-separated group: "0,0,0,1 0,0,0,1 0,0,0,3" has two blanks and so
        // needs three reads.
        int n = 1 + static_cast<int>(std::count(row.expected, row.expected + std::strlen(row.expected), ' '));
        EXPECT_EQ(reads(n), row.expected);
        EXPECT_EQ(m_driver->take().ordinaryDx, 0) << "evdev motion never goes to the ordinary pointer here";
    }
}
