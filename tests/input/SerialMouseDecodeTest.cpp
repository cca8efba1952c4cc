/*
 * Checks two stages of SerialMouse: UpdateState, which turns button levels and an accumulated
 * position into event bits and deltas, and Track, which gets those inputs from three-byte packets
 * read from a fake port. Track hands its events to Perform, which RecordingMouse overrides to
 * write them into one string and to end the loop. The last position and buttons outlive an object,
 * so class state is reset before a test, and time comes from g_now through a replaced clock.
 */
#include "FakeSerialDevice.h"
#include "input/DeviceMessages.h"
#include "input/SerialMouse.h"
#include "tests/host/devices/DevicePrefix.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t g_now = 0;
std::uint32_t testClock()
{
    return g_now;
}

class ClockedTest : public DevicePrefixTest {
protected:
    void SetUp() override
    {
        SerialMouse::resetClassState();
        SerialMouse::setClock(&testClock);
    }
    void TearDown() override { SerialMouse::setClock(nullptr); }
};

std::string hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// Records every event the reader loop delivers and ends it after the first
// read time-out that comes once the fake has nothing more to serve.
class RecordingMouse : public SerialMouse {
public:
    using SerialMouse::SerialMouse;
    // L and R show button levels, not changes, so they repeat on time-out events while a button is
    // held. With performsLeft at 2 the first call returns 1 and the second 0, which ends Track.
    int Perform() override
    {
        if (!events.empty())
            events += ' ';
        events += hex(state) + "/" + std::to_string(dx) + "," + std::to_string(dy);
        if (left)
            events += 'L';
        if (right)
            events += 'R';
        return --performsLeft > 0;
    }
    std::string events;
    int performsLeft = 100;
};

const char* const NO_ARGS[] = { "velmar", nullptr };

} // namespace

using UpdateStateTest = ClockedTest;

TEST_F(UpdateStateTest, ButtonsAndPositionGiveEventBits)
{
    struct Step {
        std::uint32_t time;
        int x, y, left, right;
        std::uint32_t state;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // Button 1 has bit 1 for press, 2 for release, 4 for click and 8 for double click; button 2
    // has the same bits four places higher. 0x8000 is motion and 0x4000 a chord. The double-click
    // time runs from press to press: 1501 - 1000 = 501 ms is too late, although the release at
    // 1100 was 401 ms before. A release after a double click, a motion or a chord gives no click.
    const Row rows[] = {
        { "press and release is a click on the release",
            { { 1000, 0, 0, 1, 0, 0x0001 }, { 1100, 0, 0, 0, 0, 0x0006 } } },
        { "button 2 has its own bits", { { 1000, 0, 0, 0, 1, 0x0010 }, { 1100, 0, 0, 0, 0, 0x0060 } } },
        { "double click within 500 ms",
            { { 1000, 0, 0, 1, 0, 0x0001 }, { 1100, 0, 0, 0, 0, 0x0006 }, { 1400, 0, 0, 1, 0, 0x0009 },
                { 1450, 0, 0, 0, 0, 0x0002 }, { 1600, 0, 0, 1, 0, 0x0001 } } },
        { "second press after 500 ms",
            { { 1000, 0, 0, 1, 0, 0x0001 }, { 1100, 0, 0, 0, 0, 0x0006 }, { 1501, 0, 0, 1, 0, 0x0001 },
                { 1550, 0, 0, 0, 0, 0x0006 } } },
        { "motion between press and release gives no click",
            { { 1000, 0, 0, 1, 0, 0x0001 }, { 1050, 5, 0, 1, 0, 0x8000 }, { 1100, 5, 0, 0, 0, 0x0002 } } },
        { "motion and release in one event", { { 1000, 0, 0, 1, 0, 0x0001 }, { 1050, 0, 3, 0, 0, 0x8002 } } },
        { "second button while the first is held is a chord",
            { { 1000, 0, 0, 1, 0, 0x0001 }, { 1020, 0, 0, 1, 1, 0x4010 }, { 1100, 0, 0, 0, 0, 0x0022 } } },
        { "both buttons in one event", { { 1000, 0, 0, 1, 1, 0x4011 } } },
        { "a first press early in the process is no double click", { { 200, 0, 0, 1, 0, 0x0001 } } },
        { "no change, no bits", { { 1000, 0, 0, 0, 0, 0x0000 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SerialMouse::resetClassState();
        SerialMouse mouse(NO_ARGS);
        std::string got, want;
        for (const Step& s : row.steps) {
            g_now = s.time;
            mouse.x = s.x;
            mouse.y = s.y;
            mouse.left = s.left;
            mouse.right = s.right;
            mouse.UpdateState();
            got += hex(mouse.state) + " ";
            want += hex(s.state) + " ";
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(UpdateStateTest, MotionIsMeasuredFromThePreviousObjectsLastPosition)
{
    g_now = 1000;
    {
        SerialMouse first(NO_ARGS);
        first.x = 10;
        first.y = -4;
        first.left = 1;
        first.UpdateState();
        EXPECT_EQ(first.dx, 10);
        EXPECT_EQ(first.dy, -4);
    }
    // There is no reset between the two objects: x = 12 is measured against the 10 that the first
    // one left behind, giving 2.
    SerialMouse next(NO_ARGS);
    next.x = 12;
    next.y = -4;
    next.left = 1;
    next.UpdateState();
    EXPECT_EQ(next.dx, 2);
    EXPECT_EQ(next.dy, 0);
    EXPECT_EQ(next.state, STATE_MOTION) << "a button held across objects gives no second press";
}

using TrackTest = ClockedTest;

TEST_F(TrackTest, PacketsAreDecodedAndTimeOutsDeliverEmptyEvents)
{
    struct Row {
        const char* name;
        std::vector<std::string> chunks;
        const char* events;
    };
    // The first byte carries sync (0x40), left (0x20), right (0x10) and the two top bits of y and
    // of x; the next two carry the low six bits of x and y. In 4F 3F 3F both top pairs are 11, so
    // both values are 0xFF, or -1; in 44 02 00 the top bits of y are 01, which gives 64. Chunks
    // with zero bytes need an explicit length, since a C string would stop at the first one.
    const Row rows[] = {
        { "sync, left, +1 +63", { "\x60\x01\x3F" }, "8001/1,63L 0000/0,0L" },
        { "high bits give -1 -1", { "\x4F\x3F\x3F" }, "8000/-1,-1 0000/0,0" },
        { "press and release", { std::string("\x60\x00\x00", 3), std::string("\x40\x00\x00", 3) },
            "0001/0,0L 0006/0,0 0000/0,0" },
        { "sync byte restarts a packet", { std::string("\x60\x01\x50\x00\x00", 5) }, "0010/0,0R 0000/0,0R" },
        { "a packet straddles a time-out", { "\x44\x02", "", std::string("\x00", 1) }, "0000/0,0 8000/2,64 0000/0,0" },
        { "a byte without sync at the start is a first byte", { std::string("\x20\x00\x00", 3) },
            "0001/0,0L 0000/0,0L" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SerialMouse::resetClassState();
        g_now = 5000;
        useDevices("COM1=mouse");
        // The set-up's discarding read and its second identification read
        // come first.
        std::vector<std::string> chunks { "", "" };
        chunks.insert(chunks.end(), row.chunks.begin(), row.chunks.end());
        auto log = std::make_shared<FakeSerialLog>();
        auto guard = FakeSerialDevice::install("COM1", "M", chunks, log);
        const char* const argv[] = { "velmar", "/C1", "/Q", nullptr };
        RecordingMouse mouse(argv);
        ASSERT_TRUE(mouse.DetectPort());
        // The events are separated by single spaces, so their number is the spaces plus one: a
        // text with one space ends Track after two events.
        mouse.performsLeft = static_cast<int>(std::count(row.events, row.events + std::strlen(row.events), ' ')) + 1;
        mouse.Track();
        EXPECT_EQ(mouse.events, row.events);
    }
}

TEST_F(TrackTest, ReadTimeOutIsLongBetweenPacketsAndShortInside)
{
    useDevices("COM1=mouse");
    auto log = std::make_shared<FakeSerialLog>();
    // The fourth chunk is a C string that ends at once, so it is empty and acts as a time-out
    // inside the packet; the last one has its length given and keeps its zero byte.
    auto guard = FakeSerialDevice::install("COM1", "M", { "", "", "\x40", "\x00", std::string("\x00\x40", 2) }, log);
    const char* const argv[] = { "velmar", "/C1", "/Q", nullptr };
    RecordingMouse mouse(argv);
    ASSERT_TRUE(mouse.DetectPort());
    log->readTimeouts.clear();
    mouse.performsLeft = 2;
    mouse.Track();
    const std::vector<int> expected = { 100, 5, 5, 5 };
    EXPECT_EQ(log->readTimeouts, expected);
}

TEST_F(TrackTest, ReadErrorEndsTheLoop)
{
    class FailingPort : public FakeSerialDevice {
    public:
        using FakeSerialDevice::FakeSerialDevice;
        APIRET read(void* buf, ULONG cb, ULONG* actual) override
        {
            // Three reads are let through so that DetectPort can succeed; the fourth and later
            // ones fail.
            if (++m_reads > 3)
                return ERROR_READ_FAULT;
            return FakeSerialDevice::read(buf, cb, actual);
        }
        int m_reads = 0;
    };
    useDevices("COM1=mouse");
    auto log = std::make_shared<FakeSerialLog>();
    hx::setDeviceOverride("COM1", [log](APIRET* rc) {
        *rc = 0;
        return std::make_unique<FailingPort>("M", std::vector<std::string> {}, log);
    });
    const char* const argv[] = { "velmar", "/C1", "/Q", nullptr };
    RecordingMouse mouse(argv);
    ASSERT_TRUE(mouse.DetectPort());
    // Track prints the error in spite of /Q and returns the same code, 30.
    testing::internal::CaptureStdout();
    EXPECT_EQ(mouse.Track(), static_cast<int>(ERROR_READ_FAULT));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SerialMouse::Track Error reading byte.  rc=30\n");
    hx::setDeviceOverride("COM1", {});
}
