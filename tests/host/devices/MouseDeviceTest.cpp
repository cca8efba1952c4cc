/*
 * Works the MOUSE$ device through its ioctl calls and compares the results with the state of the
 * shared hx::MouseDriver. Events enter by inject(), by a script or from an evdev source and leave
 * in the packets that a client reads, while modes, tables and the semaphore go in by ioctl and are
 * checked in a snapshot. The driver is shared by the whole program, so each test names its devices
 * with useDevices(), which also resets the driver, before it opens anything.
 */
#include "DevicePrefix.h"
#include "MouseCalls.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/window.h>

#include <halvix/kernel.h>
#include <halvix/mousedriver.h>

#include "host/devices/EvdevSource.h"
#include "tests/support/TemporaryDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

class MouseDeviceTest : public DevicePrefixTest {
protected:
    std::unique_ptr<hx::Device> open() { return mouse_calls::openMouse(); }
    static APIRET status(hx::Device& d) { return mouse_calls::status(d); }
    static void writeMode(hx::Device& d, BYTE mode) { mouse_calls::writeMode(d, mode); }
    static std::array<BYTE, 16> readPacket(hx::Device& d) { return mouse_calls::readPacket(d); }
};

} // namespace

TEST_F(MouseDeviceTest, StatusQuerySucceedsExactlyWithAUsableSource)
{
    std::string script = DevicePrefix::instance().writeFile("ok.script", "move 1 0\n").string();
    std::string badScript = DevicePrefix::instance().writeFile("bad.script", "fly 1\n").string();
    struct Row {
        std::string setting;
        bool usable;
        const char* stderrNames; // what the one error line names, "" for none
    };
    const Row rows[] = {
        { "", true, "" },
        { "SecondPointer=feed", true, "" },
        { "SecondPointer=none", false, "" },
        { "SecondPointer=script:" + script, true, "" },
        { "SecondPointer=script:/nonexistent/demo.script", false, "/nonexistent/demo.script" },
        { "SecondPointer=script:" + badScript, false, "line 1" },
        { "SecondPointer=evdev:/nonexistent/event9", false, "/nonexistent/event9: No such file or directory" },
        // Values from outside are quoted: no byte of theirs drives the terminal.
        { "SecondPointer=bogus\x1b]0;title\x07", false, "\"bogus\\x1B]0;title\\x07\"" },
        { "SecondPointer=script:/nonexistent/\x1b[2J.script", false, "/nonexistent/\\x1B[2J.script" },
        { "SecondPointer=evdev:/nonexistent/\x1b[2Jev\xff", false, "/nonexistent/\\x1B[2Jev\\xFF: No such file" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        useDevices(row.setting);
        // Only the open is captured, because a source that cannot be used is reported at that
        // moment. The open itself still succeeds, and the client learns of the trouble from the
        // status query.
        testing::internal::CaptureStderr();
        auto device = open();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(device);
        EXPECT_EQ(status(*device) == 0, row.usable);
        if (*row.stderrNames) {
            EXPECT_NE(err.find(row.stderrNames), std::string::npos) << err;
            // One newline means one report: the same fault must not be printed again by a second
            // attempt within the open.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(err.find_first_of("\x1b\x07\xff"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        // Closed before the next row resets the driver and opens it with another source.
        device->close();
    }
}

TEST_F(MouseDeviceTest, PacketCarriesModeMotionButtonsAndScroll)
{
    useDevices("SecondPointer=feed");
    auto device = open();
    writeMode(*device, 0x05); // bit 0 is the driver's and is not taken
    // Of the 0x05 written, bit 0 is dropped and 0x04 is kept. The packet read below shows 0x05
    // again, because the driver adds its own bit.
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode, 0x04);
    auto& driver = hx::MouseDriver::shared();
    // The three events are injected before any read, so a single packet has to carry them all.
    driver.inject(hx::PointerEvent::motion(-2, 300));
    driver.inject(hx::PointerEvent::press(2));
    driver.inject(hx::PointerEvent::wheel(4));
    auto p = readPacket(*device);
    EXPECT_EQ(p[0], 16);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0x05) << "mode bits and the driver's bit 0 (second device served)";
    EXPECT_EQ(p[3], 4);
    EXPECT_EQ(p[5], 2);
    EXPECT_EQ(p[8] | (p[9] << 8), 300) << "vertical at offset 8";
    // 300 is 0x012C, stored as 0x2C 0x01, and needs no sign. -2 is stored as 0xFE 0xFF and reads
    // as 65534 until it is cast to SHORT.
    EXPECT_EQ(static_cast<SHORT>(p[10] | (p[11] << 8)), -2) << "horizontal at offset 10";
}

TEST_F(MouseDeviceTest, RecordsTablesParametersScrollModeAndSemaphore)
{
    useDevices("");
    auto device = open();
    BYTE tables[18];
    BYTE params[16];
    // Every byte differs from its neighbours, and the two ranges do not overlap, so a shifted copy
    // or swapped buffers would show in the comparison.
    for (int i = 0; i < 18; ++i)
        tables[i] = static_cast<BYTE>(0xA0 + i);
    for (int i = 0; i < 16; ++i)
        params[i] = static_cast<BYTE>(0x10 + i);
    EXPECT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_SCROLLTABLES, nullptr, 0, nullptr, tables, 18, nullptr), 0u);
    EXPECT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_MOTIONPARAMS, nullptr, 0, nullptr, params, 16, nullptr), 0u);
    DriverWord scroll { DRIVERWORD_SCROLLMODE, 1 };
    EXPECT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_DRIVERWORD, nullptr, 0, nullptr, &scroll, 4, nullptr), 0u);
    // No semaphore is created for this handle. The test asks only that the driver records the
    // number together with the process that registered it.
    HEV hev = 0x00020003;
    EXPECT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_REGISTERSEM, nullptr, 0, nullptr, &hev, 4, nullptr), 0u);

    hx::MouseDriverSnapshot s = hx::MouseDriver::shared().snapshot();
    EXPECT_TRUE(std::equal(s.tables.begin(), s.tables.end(), tables));
    EXPECT_TRUE(std::equal(s.params.begin(), s.params.end(), params));
    EXPECT_EQ(s.scrollMode, 1);
    EXPECT_EQ(s.semaphore, hev);
    EXPECT_EQ(s.semaphorePid, ::getpid());
}

// While the mode bits are 0, scroll commands arrive exactly when the scroll
// mode sent is not 0, however large the value.
TEST_F(MouseDeviceTest, ScrollModeIsOnForEveryValueButZero)
{
    useDevices("SecondPointer=feed");
    auto device = open();
    auto& driver = hx::MouseDriver::shared();
    // 256 and 0x8000 have a low byte of 0, so a driver that looked at one byte only would take
    // them for off; 255 and 0xFFFF fill the low byte.
    for (USHORT value : { 0, 1, 255, 256, 0x8000, 0xFFFF }) {
        SCOPED_TRACE(value);
        // Clears the scroll mode and any wheel steps left from the value before. The handle opened
        // above stays in use across the reset.
        driver.reset();
        DriverWord word { DRIVERWORD_SCROLLMODE, value };
        ASSERT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_DRIVERWORD, nullptr, 0, nullptr, &word, 4, nullptr), 0u);
        driver.inject(hx::PointerEvent::wheel(2));
        EXPECT_EQ(readPacket(*device)[3], value != 0 ? 2 : 0);
    }
}

TEST_F(MouseDeviceTest, BadRequestsGiveReturnCodes)
{
    useDevices("");
    auto device = open();
    // Eight bytes are too few both for the 16-byte packet and for the 18 bytes of tables.
    BYTE small[8] = {};
    struct Row {
        const char* name;
        ULONG category, function;
        void* data;
        ULONG dataLen;
        APIRET rc;
    };
    // Each row is wrong in its own way. The read packet without data still gives the proper length
    // of 16, so it is the null pointer that must be refused there, not the length.
    const Row rows[] = {
        { "serial category", IOCTL_ASYNC, PNT_READPACKET, small, 8, ERROR_INVALID_FUNCTION },
        { "unknown function", IOCTL_POINTINGDEVICE, 0x11, small, 8, ERROR_INVALID_FUNCTION },
        { "short read packet", IOCTL_POINTINGDEVICE, PNT_READPACKET, small, 8, ERROR_INVALID_PARAMETER },
        { "no read packet", IOCTL_POINTINGDEVICE, PNT_READPACKET, nullptr, 16, ERROR_INVALID_PARAMETER },
        { "short tables", IOCTL_POINTINGDEVICE, PNT_SCROLLTABLES, small, 8, ERROR_INVALID_PARAMETER },
        { "no write packet", IOCTL_POINTINGDEVICE, PNT_WRITEPACKET, nullptr, 0, ERROR_INVALID_PARAMETER },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            device->ioctl(row.category, row.function, nullptr, 0, nullptr, row.data, row.dataLen, nullptr), row.rc);
    }
    // Four bytes is the length that the valid calls of this function use, so the refusal comes
    // from the unknown sub-function 9 alone.
    BYTE unknownSub[4] = { 9, 0, 0, 0 };
    EXPECT_EQ(device->ioctl(IOCTL_POINTINGDEVICE, PNT_DRIVERWORD, nullptr, 0, nullptr, unknownSub, 4, nullptr),
        ERROR_INVALID_PARAMETER);
}

TEST_F(MouseDeviceTest, ScriptPlaysFromTheFirstRead)
{
    std::string script
        = DevicePrefix::instance()
              .writeFile("play.script",
                  "# the second move waits far beyond the test\nmove 4 0\nclick 1\nwait 600000\nmove 9 9\n")
              .string();
    useDevices("SecondPointer=script:" + script);
    auto device = open();
    // A mode other than 0 is needed for the motion to appear in the packets; with mode 0 it goes
    // to the ordinary pointer, as the next test shows.
    writeMode(*device, 0x02);
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().pendingDx, 0) << "nothing is played before the first read";
    // The move and the click are both due at once and share this packet: 4 at offset 10 and button
    // 1 at offset 5.
    auto first = readPacket(*device);
    EXPECT_EQ(first[10], 4);
    EXPECT_EQ(first[5], 1);
    auto second = readPacket(*device);
    EXPECT_EQ(second[10], 0);
    // Press and release in one packet would cancel out and the client would never see the click,
    // so the release is held back for one read.
    EXPECT_EQ(second[5], 0) << "the release comes in the next read";
    EXPECT_EQ(readPacket(*device)[10], 0) << "the event after the wait is not due";
}

TEST_F(MouseDeviceTest, InactiveFeedMovesTheOrdinaryPointer)
{
    useDevices("SecondPointer=feed");
    auto device = open();
    writeMode(*device, 0x00);
    ASSERT_TRUE(WinSetPointerPos(HWND_DESKTOP, 100, 100));
    // The position is read back, and the motion is measured from it rather than from the 100, 100
    // asked for.
    POINTL before {};
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &before));
    hx::MouseDriver::shared().inject(hx::PointerEvent::motion(6, 4));
    auto p = readPacket(*device);
    // The four bytes joined with OR give 0 only if both motion fields are 0.
    EXPECT_EQ(p[8] | p[9] | p[10] | p[11], 0) << "no motion for the second device";
    POINTL after {};
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &after));
    EXPECT_EQ(after.x, before.x + 6);
    // Device motion counts y downward, so a motion of 4 lowers the desktop's y by 4, for example
    // from 100 to 96.
    EXPECT_EQ(after.y, before.y - 4) << "y grows upward on the desktop";
}

// However the process ends short of SIGKILL, a handle that still has the
// server's mode set gives the device back; here the handle is never closed.
TEST_F(MouseDeviceTest, TheEndOfTheProcessClearsTheModeOfAHandleLeftOpen)
{
    // Forked as it stands, so that the child uses this prefix and its driver.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        const char* name;
        void (*end)();
    } rows[] = {
        { "exit", [] { std::exit(0); } },
        { "DosExit", [] { DosExit(EXIT_PROCESS, 0); } },
    };
    for (const auto& row : rows) {
        useDevices("SecondPointer=feed");
        // The child gives up ownership with release(), so no destructor closes the device for it.
        // It leaves with code 3 if the mode was never set; otherwise the check after it could pass
        // without anything having been cleared. _Exit is used there because it skips the exit
        // handlers.
        EXPECT_EXIT(
            {
                auto* leftOpen = mouse_calls::openMouse().release();
                mouse_calls::writeMode(*leftOpen, 0x02);
                if (hx::MouseDriver::shared().snapshot().mode != 0x02)
                    std::_Exit(3);
                row.end();
            },
            testing::ExitedWithCode(0), "")
            << row.name;
        // Read in the parent after the child has ended. The mask leaves out the bits that are not
        // the server's, such as the driver's own bit 0.
        EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode & DRIVER_MODE_SERVER_BITS, 0) << row.name;
    }
}

// Root reads every device, so under root the source is opened by nobody, for
// whom a root-owned 0600 file is what an input device is for a user outside
// the input group.
TEST_F(MouseDeviceTest, AnEvdevDeviceThisUserMayNotReadIsNamedWithTheRemedy)
{
    useDevices("SecondPointer=feed");
    hx::test::TemporaryDirectory dir("hx-evdev-denied");
    // Others need search permission on the directory, or the child running as nobody would be
    // stopped there and never get to the file's own mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    std::string device = (dir.path() / "event7").string();
    hx::test::writeFile(device, "");
    // An ordinary user owns the file, so 0600 would still let the test read it; mode 0 denies the
    // owner too. For root, 0600 is enough, since the child changes its user first.
    ASSERT_EQ(::chmod(device.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    hx::MouseDriver& driver = hx::MouseDriver::shared();
    // The group is changed before the user, because after giving up root the process could no
    // longer change its group. Code 2 means that the change of user failed, 3 that the source
    // could be used after all, and 0 that it was refused. The pattern is anchored at both ends, so
    // the message must be the only output.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            hx::EvdevSource source(device, driver);
            std::_Exit(source.usable() ? 3 : 0);
        },
        testing::ExitedWithCode(0),
        "^MOUSE\\$: cannot open input device " + device
            + ": Permission denied; give this user read access to it \\(a udev rule for the device, or the input "
              "group: README, \"The second mouse on Wayland\"\\)\n$");
}

// The server opens the driver anew for each turn; a settings change posted
// while no turn runs (the driver closed) is pending for the next turn.
TEST_F(MouseDeviceTest, APostMadeWhileTheDriverIsClosedIsSeenByItsNextOpen)
{
    useDevices("SecondPointer=feed");
    // Stands for one finished turn of the server: the driver has been opened once and is closed
    // again.
    open()->close();
    HEV hev = 0;
    ULONG count = 0;
    ASSERT_EQ(DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &hev), 0u) << "the semaphore is gone with the driver's close";
    // Brings the count to 0, so that the 1 expected below can only be the post made here. The
    // result is not checked, because a semaphore that is already reset gives an error code that
    // does not matter.
    DosResetEventSem(hev, &count);
    EXPECT_EQ(DosPostEventSem(hev), 0u);
    // The test keeps no handle of its own, so the post has to last until the next open without its
    // help.
    EXPECT_EQ(DosCloseEventSem(hev), 0u);

    auto next = open();
    ASSERT_EQ(DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &hev), 0u);
    // Asked only after the driver has been opened again, so an open that resets the semaphore
    // would show a count of 0.
    EXPECT_EQ(DosQueryEventSem(hev, &count), 0u);
    EXPECT_EQ(count, 1u) << "the post between the two opens was lost";
    // Takes the post back, so that it is not left pending for a later open.
    DosResetEventSem(hev, &count);
    DosCloseEventSem(hev);
    next->close();
}
