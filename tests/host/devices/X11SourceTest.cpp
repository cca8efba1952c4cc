// The X input device as the second device, on a private Xvfb: the XTEST
// slave of a second master pointer is driven with device events and read
// through MOUSE$; Xvfb's own "Xvfb mouse" is floated and given back.
#include "DevicePrefix.h"
#include "MouseCalls.h"
#include "tests/support/X11TestPointer.h"

#include "tests/support/XvfbServer.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/kernel.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>

namespace {

using hx::test::x11AttachmentOf;

// Runs MOUSE$ with an X input device as its second pointer. All tests share one Xvfb, and each
// sets DISPLAY for itself, because the device finds the server through that variable.
class X11SourceTest : public DevicePrefixTest {
protected:
    static void SetUpTestSuite() { s_server = new hx::test::XvfbServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // Without a running server there is nothing to test, so the test is skipped with the
        // reason and does not fail.
        if (!s_server->running())
            GTEST_SKIP() << s_server->reason();
        ::setenv("DISPLAY", s_server->display().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DISPLAY"); }

    // Opens MOUSE$ on the X device named by `spec` and hands over what was printed meanwhile. The
    // open must succeed even for a device that cannot be used; that failure shows only in the
    // status query. ReadWait is 0 by default, so an empty read returns at once.
    std::unique_ptr<hx::Device> open(
        const std::string& spec, std::string* errors = nullptr, const std::string& readWait = "0")
    {
        useDevices("SecondPointer=x11:" + spec + "\nReadWait=" + readWait);
        testing::internal::CaptureStderr();
        APIRET rc = 99;
        auto device = hx::openDevice("MOUSE$", 0, 0, &rc);
        std::string err = testing::internal::GetCapturedStderr();
        if (errors)
            *errors = err;
        EXPECT_EQ(rc, 0u);
        return device;
    }
    static APIRET status(hx::Device& d) { return mouse_calls::status(d); }
    static void writeMode(hx::Device& d, BYTE mode) { mouse_calls::writeMode(d, mode); }
    static std::array<BYTE, 16> readPacket(hx::Device& d) { return mouse_calls::readPacket(d); }
    static int dx(const std::array<BYTE, 16>& p) { return mouse_calls::packetDx(p); }
    static int dy(const std::array<BYTE, 16>& p) { return mouse_calls::packetDy(p); }
    const std::string& display() const { return s_server->display(); }

    static hx::test::XvfbServer* s_server;
};

hx::test::XvfbServer* X11SourceTest::s_server = nullptr;

} // namespace

TEST_F(X11SourceTest, AMissingOrMasterDeviceIsNamedAndFailsTheStatusQuery)
{
    // Both an unknown number and an "id=" without a number are reported like an unknown name,
    // while a master device gets a message of its own.
    const struct {
        const char* spec;
        const char* line;
    } rows[] = {
        { "No Such Mouse", "MOUSE$: no X input device \"No Such Mouse\"" },
        { "id=250", "MOUSE$: no X input device \"id=250\"" },
        { "id=x", "MOUSE$: no X input device \"id=x\"" },
        { "Virtual core pointer", "MOUSE$: X input device \"Virtual core pointer\" is a master device" },
    };
    for (const auto& row : rows) {
        std::string errors;
        auto device = open(row.spec, &errors);
        EXPECT_EQ(status(*device), static_cast<APIRET>(ERROR_GEN_FAILURE)) << row.spec;
        // rfind from position 0 matches only at the start, so the message must begin with this
        // text; more may follow on the same line.
        EXPECT_EQ(errors.rfind(row.line, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        device->close();
    }
    ::unsetenv("DISPLAY");
    // The device exists, but without DISPLAY there is no server to ask, and the message says so.
    std::string errors;
    auto device = open("Xvfb mouse", &errors);
    EXPECT_EQ(status(*device), static_cast<APIRET>(ERROR_GEN_FAILURE));
    EXPECT_NE(errors.find("DISPLAY is not set"), std::string::npos) << errors;
    device->close();
}

TEST_F(X11SourceTest, TheDevicesMotionButtonsAndWheelReachTheDriverAndNotTheCorePointer)
{
    hx::test::X11TestPointer pointer(display(), "hxsecond");
    ASSERT_TRUE(pointer.ok()) << pointer.why();
    auto device = open(pointer.slaveName());
    ASSERT_EQ(status(*device), 0u);
    // The slave of this test pointer cannot be floated. Setting the mode says so in one line, and
    // the device's events are read all the same.
    testing::internal::CaptureStderr();
    writeMode(*device, 0x02);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be taken from its master"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Scroll mode is switched on in the shared driver directly, not through the device.
    hx::MouseDriver::shared().setScrollMode(1);
    // Remembered so that the test can show later that the second pointer never moved the core
    // pointer.
    auto core = pointer.corePointer();

    pointer.move(5, -3);
    auto p = readPacket(*device);
    EXPECT_EQ(dx(p), 5);
    EXPECT_EQ(dy(p), -3) << "downward positive, as the device counts";
    EXPECT_EQ(p[2] & DRIVER_MODE_SERVER_BITS, DRIVER_MODE_A3);

    // X numbers the buttons 1 left, 2 middle, 3 right, and 4 to 7 for the wheel directions. X
    // button 3 therefore becomes mask 2, and 4 to 7 become scroll commands 1 to 4. The rows build
    // on each other, a release following its press.
    const struct {
        const char* name;
        int xButton;
        bool press;
        BYTE buttons;
        BYTE scroll;
    } rows[] = {
        { "left down", 1, true, 1, 0 },
        { "left up", 1, false, 0, 0 },
        { "right down", 3, true, 2, 0 },
        { "right up", 3, false, 0, 0 },
        { "middle is no button of the device", 2, true, 0, 0 },
        { "middle up", 2, false, 0, 0 },
        { "wheel up", 4, true, 0, 1 },
        { "wheel down", 5, true, 0, 2 },
        { "wheel left", 6, true, 0, 3 },
        { "wheel right", 7, true, 0, 4 },
    };
    for (const auto& row : rows) {
        pointer.button(row.xButton, row.press);
        // A wheel step in X is a press and a release. The release must add no command of its own,
        // or the next row would read it.
        if (row.xButton >= 4)
            pointer.button(row.xButton, false);
        auto q = readPacket(*device);
        // Byte 5 holds the button mask and byte 3 the scroll command.
        EXPECT_EQ(q[5], row.buttons) << row.name;
        EXPECT_EQ(q[3], row.scroll) << row.name;
    }
    EXPECT_EQ(pointer.corePointer(), core) << "the core pointer stayed put";

    // The same kind of input as above, now at mode 0, must leave the packet empty.
    writeMode(*device, 0x00);
    pointer.move(4, 4);
    pointer.click(1);
    auto idle = readPacket(*device);
    EXPECT_EQ(dx(idle), 0) << "with the mode bits 0 the device is the system's";
    EXPECT_EQ(idle[5], 0);
    device->close();
}

TEST_F(X11SourceTest, TheDeviceIsFloatedWhileTheModeIsSetAndGivenBack)
{
    // An attachment of 0 means floating; any other value is the master the device belongs to.
    std::optional<int> master = x11AttachmentOf(display(), "Xvfb mouse");
    ASSERT_TRUE(master.has_value());
    ASSERT_NE(*master, 0) << "attached before the test";
    auto device = open("Xvfb mouse");
    ASSERT_EQ(status(*device), 0u);
    EXPECT_EQ(x11AttachmentOf(display(), "Xvfb mouse"), master) << "opening does not float it";
    writeMode(*device, 0x04);
    EXPECT_EQ(x11AttachmentOf(display(), "Xvfb mouse"), 0) << "floating while the mode is set";
    writeMode(*device, 0x00);
    EXPECT_EQ(x11AttachmentOf(display(), "Xvfb mouse"), master) << "back on its master at mode 0";
    // Floated again so that close() has something to undo while the mode is still set.
    writeMode(*device, 0x02);
    EXPECT_EQ(x11AttachmentOf(display(), "Xvfb mouse"), 0);
    device->close();
    EXPECT_EQ(x11AttachmentOf(display(), "Xvfb mouse"), master) << "back when the driver closes";
}

TEST_F(X11SourceTest, AWaitingReadReturnsWithTheDevicesNextEvent)
{
    hx::test::X11TestPointer pointer(display(), "hxwait");
    ASSERT_TRUE(pointer.ok()) << pointer.why();
    auto device = open(pointer.slaveName(), nullptr, "200");
    // Captured only to keep the expected message about the master out of the test's output.
    testing::internal::CaptureStderr();
    writeMode(*device, 0x02);
    testing::internal::GetCapturedStderr();
    for (int round = 0; round < 3; ++round) {
        // Taken before the reader starts, so any change means that it has made its first take.
        std::uint32_t reads = hx::MouseDriver::shared().snapshot().reads;
        std::array<BYTE, 16> packet {};
        std::thread reader([&] { packet = readPacket(*device); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (hx::MouseDriver::shared().snapshot().reads == reads && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Moves by 2, 3 and 4 in turn, so motion left over from an earlier round would not pass
        // for this one.
        pointer.move(2 + round, 0);
        reader.join();
        // A wait that missed the device's input would end empty.
        EXPECT_EQ(dx(packet), 2 + round) << "round " << round;
    }
    device->close();
}

TEST_F(X11SourceTest, TheEndOfTheProcessGivesTheFloatedDeviceBack)
{
    // The device must be attached at the start, or the final comparison would prove nothing.
    std::optional<int> master = x11AttachmentOf(display(), "Xvfb mouse");
    ASSERT_TRUE(master.has_value() && *master != 0);
    // Forked as it stands: the child uses this prefix, driver and display.
    GTEST_FLAG_SET(death_test_style, "fast");
    useDevices("SecondPointer=x11:Xvfb mouse");
    // The child gives up ownership of the device, so no destructor can put it back; only the work
    // done by DosExit can. Exit code 3 means that it was never floated. The check after this runs
    // in the parent, once the child is gone.
    EXPECT_EXIT(
        {
            auto* leftOpen = mouse_calls::openMouse().release();
            writeMode(*leftOpen, 0x02);
            if (x11AttachmentOf(display(), "Xvfb mouse") != 0)
                std::_Exit(3);
            DosExit(EXIT_PROCESS, 0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(x11AttachmentOf(display(), "Xvfb mouse"), master);
}
