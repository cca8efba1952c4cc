// A MOUSE$ read with nothing to report waits for news up to [Devices]
// ReadWait, and returns at once for an event (from this or another thread),
// a post of the registered semaphore, or DosKillThread of the reader.
#include "DevicePrefix.h"
#include "MouseCalls.h"

#include "host/devices/MouseDevice.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/kernel.h>
#include <halvix/mousedriver.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Opens MOUSE$ with a chosen ReadWait and the "feed" second pointer, so that events come only from
// what the tests inject. The timing tests start a read in another thread, use the shared driver's
// read counter to learn that it has begun, and then end its wait.
class MouseReadWaitTest : public DevicePrefixTest {
protected:
    std::unique_ptr<hx::Device> open(const std::string& readWait)
    {
        useDevices("SecondPointer=feed\nReadWait=" + readWait);
        auto device = mouse_calls::openMouse();
        // With a mode bit set, motion goes into the read packets; at mode 0 it would belong to the
        // ordinary pointer.
        mouse_calls::writeMode(*device, 0x02);
        return device;
    }

    static std::array<BYTE, 16> readPacket(hx::Device& d) { return mouse_calls::readPacket(d); }

    // Waits until the driver has seen `reads` reads: the reader has taken
    // what there was and is about to wait.
    static bool waitForReads(std::uint32_t reads)
    {
        // The limit turns a reader that never starts into a failed assertion instead of a test
        // that hangs.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        // The counter goes up when the reader takes, slightly before it sleeps. News that arrives
        // in this gap must end the wait too.
        while (hx::MouseDriver::shared().snapshot().reads < reads)
            if (Clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(milliseconds(1));
        return true;
    }
};

} // namespace

TEST_F(MouseReadWaitTest, AReadWaitOutsideZeroTo200IsTheDefaultWithAWarning)
{
    // Both ends of the range, 0 and 200, are valid and give no warning. 4294967296 is 2 to the
    // power of 32, which would turn into a valid 0 if it were cut to 32 bits.
    const struct {
        const char* value;
        int ms;
        bool warns;
    } rows[] = { { "", 30, false }, { "0", 0, false }, { "-5", 30, true }, { "1", 1, false }, { "200", 200, false },
        { "201", 30, true }, { "99999", 30, true }, { "4294967296", 30, true } };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("ReadWait=") + row.value);
        // The row with the empty value leaves the ReadWait line out altogether, and a missing
        // setting is no reason to warn.
        useDevices(std::string("SecondPointer=feed\n") + (*row.value ? std::string("ReadWait=") + row.value : ""));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(hx::MouseDevice::readWaitSetting(), row.ms);
        // Asked a second time on purpose: the value stays the same, and the line count below shows
        // that the warning is given only once.
        EXPECT_EQ(hx::MouseDevice::readWaitSetting(), row.ms);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), row.warns ? 1 : 0) << err;
        if (row.warns) {
            EXPECT_NE(err.find(std::string("ReadWait=") + row.value + " is not valid (0 to 200); using 30"),
                std::string::npos)
                << err;
        }
    }
}

TEST_F(MouseReadWaitTest, AnEmptyReadWaitsItsTimeAndZeroReturnsAtOnce)
{
    auto waiting = open("120");
    auto start = Clock::now();
    auto p = readPacket(*waiting);
    EXPECT_GE(Clock::now() - start, milliseconds(120));
    // Byte 10 is the low byte of the horizontal motion, 0 here because nothing was fed.
    EXPECT_EQ(p[10], 0);

    auto immediate = open("0");
    // The counter belongs to the shared driver and already includes the read above, so only the
    // difference counts.
    std::uint32_t before = hx::MouseDriver::shared().snapshot().reads;
    for (int i = 0; i < 20; ++i)
        readPacket(*immediate);
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().reads, before + 20) << "one take per read, no waiting loop";
}

TEST_F(MouseReadWaitTest, AnEventFedDuringTheWaitEndsItWithTheEvent)
{
    auto device = open("200");
    // Repeated because the event may reach the reader just before or during its sleep, and both
    // cases must work.
    for (int round = 0; round < 5; ++round) {
        std::uint32_t reads = hx::MouseDriver::shared().snapshot().reads;
        std::array<BYTE, 16> packet {};
        Clock::duration took {};
        std::thread reader([&] {
            auto start = Clock::now();
            packet = readPacket(*device);
            took = Clock::now() - start;
        });
        ASSERT_TRUE(waitForReads(reads + 1));
        // The reader has already taken once and found nothing, so this motion can only reach it by
        // ending the wait.
        ASSERT_TRUE(hx::MouseDriver::shared().inject(hx::PointerEvent::motion(7, 0)));
        // After the join, packet and took can be read here without a lock.
        reader.join();
        // A wait that missed the event would end empty at its deadline.
        EXPECT_EQ(packet[10], 7) << "round " << round;
        EXPECT_LT(took, milliseconds(200)) << "round " << round;
    }
}

TEST_F(MouseReadWaitTest, APostOfTheRegisteredSemaphoreEndsTheWait)
{
    auto device = open("200");
    HEV hev = 0;
    ASSERT_EQ(DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &hev), 0u);
    // Hands the semaphore to the device; until then a post of it would mean nothing to a waiting
    // read.
    ASSERT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_REGISTERSEM, nullptr, 0, nullptr, &hev, 4, nullptr), 0u);
    std::uint32_t reads = hx::MouseDriver::shared().snapshot().reads;
    Clock::duration took {};
    std::thread reader([&] {
        auto start = Clock::now();
        readPacket(*device);
        took = Clock::now() - start;
    });
    ASSERT_TRUE(waitForReads(reads + 1));
    ASSERT_EQ(DosPostEventSem(hev), 0u);
    reader.join();
    // The limit lies below the 200 ms of ReadWait, so a wait that simply ran out would fail.
    EXPECT_LT(took, milliseconds(180));
    auto start = Clock::now();
    readPacket(*device);
    EXPECT_LT(Clock::now() - start, milliseconds(180)) << "a read while the post is pending returns at once";
    ULONG count = 0;
    // An event semaphore stays posted until it is reset, which is why the second read above did
    // not wait either.
    DosResetEventSem(hev, &count);
    DosCloseEventSem(hev);
}

namespace {
// The thread function gets only a ULONG, so the device and the count of finished reads are passed
// through globals.
std::atomic<hx::Device*> g_killedReaderDevice { nullptr };
std::atomic<int> g_killedReaderReads { 0 };

// Reads without end; only DosKillThread stops it. The counter goes up after a read has returned,
// so it stays 0 if the thread dies inside its first one.
void readForever(ULONG)
{
    for (;;) {
        std::array<BYTE, 16> packet {};
        // The packet's first byte gives its size, the same 16 as the buffer length.
        packet[0] = 16;
        ULONG len = 16;
        g_killedReaderDevice.load()->ioctl(
            IOCTL_POINTINGDEVICE, PNT_READPACKET, nullptr, 0, nullptr, packet.data(), 16, &len);
        ++g_killedReaderReads;
    }
}
} // namespace

TEST_F(MouseReadWaitTest, DosKillThreadEndsAReaderInItsWait)
{
    auto device = open("200");
    // Must be set before the thread starts, which uses the pointer at once.
    g_killedReaderDevice = device.get();
    std::uint32_t reads = hx::MouseDriver::shared().snapshot().reads;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, readForever, 0, 0, 65536), 0u);
    ASSERT_TRUE(waitForReads(reads + 1));
    auto start = Clock::now();
    ASSERT_EQ(DosKillThread(tid), 0u);
    // Waits for the thread's real end, since it uses the device that is destroyed when this test
    // returns.
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
    EXPECT_LT(Clock::now() - start, milliseconds(150)) << "the kill woke the wait";
    EXPECT_EQ(g_killedReaderReads.load(), 0) << "the first read never returned";
}
