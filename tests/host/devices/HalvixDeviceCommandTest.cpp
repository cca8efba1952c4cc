// "halvix mouse" and "halvix serial" from another process, against the
// driver and the emulated serial mouse of this process's prefix.
#include "DevicePrefix.h"
#include "tests/support/Process.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/host/SerialMouseLine.h>

#include <sstream>

namespace {

struct CommandRun {
    int rc;
    std::string out;
};

// The words of `args` (split at spaces) as halvix's arguments, on this
// process's prefix; standard error with the output.
CommandRun halvix(const std::string& args)
{
    hx::test::ProcessOptions options;
    options.args = { hx::test::builtProgram("tools/halvix").string() };
    std::istringstream words(args);
    for (std::string word; words >> word;)
        options.args.push_back(word);
    options.env = { "HALVIX_PREFIX=" + DevicePrefix::instance().root().string() };
    options.stderrTo = hx::test::StdErr::ToStdOut;
    hx::test::ProcessResult run = hx::test::runProcess(options, std::chrono::seconds(60));
    return { run.status.code, run.out + run.err };
}

class HalvixDeviceCommandTest : public DevicePrefixTest { };

} // namespace

TEST_F(HalvixDeviceCommandTest, MouseCommandFeedsTheDriverAndShowsItsState)
{
    useDevices("SecondPointer=feed");
    struct Row {
        const char* args;
        int rc;
        const char* says;
    };
    const Row rows[] = {
        { "mouse move 3 4 click 1 scroll up", 0, "" },
        { "mouse jump", 2, "unknown event word \"jump\"" },
        { "mouse click 3", 2, "button 1 or 2" },
        { "mouse status", 0, "pending     motion 3 4, 2 button changes, 1 scroll commands" },
    };
    // The rows share one driver and depend on their order: the status row shows what the first row
    // queued, and the two refused rows between them must add nothing. One click counts as two
    // button changes, the press and the release.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        CommandRun run = halvix(row.args);
        EXPECT_EQ(run.rc, row.rc) << run.out;
        // An empty `says` is found in any output, so for the first row only the exit code is
        // really checked.
        EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
    }
    hx::MouseDriverSnapshot s = hx::MouseDriver::shared().snapshot();
    EXPECT_EQ(s.pendingDx, 3);
    EXPECT_EQ(s.buttonsQueued, 2u);
    EXPECT_EQ(halvix("mouse reset").rc, 0);
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().events, 0u);
}

TEST_F(HalvixDeviceCommandTest, SerialCommandReachesThePortsOwner)
{
    useDevices("COM3=mouse");
    // A well-formed command that cannot be delivered returns 1; the 2 expected further down is for
    // a command that is itself refused.
    EXPECT_EQ(halvix("serial COM3 click 1").rc, 1) << "nobody has the port open: the mouse is unpowered";
    APIRET rc = 99;
    auto port = hx::openDevice("COM3", 0, 0, &rc);
    ASSERT_TRUE(port);
    BYTE masks[2] = { 0x03, 0xFF };
    ASSERT_EQ(port->ioctl(IOCTL_ASYNC, ASYNC_SETMODEMCTRL, masks, 2, nullptr, nullptr, 0, nullptr), 0u);
    BYTE dcb[11] = { 200, 0, 0, 0, 0, 0, 0x16 };
    ASSERT_EQ(port->ioctl(IOCTL_ASYNC, ASYNC_SETDCBINFO, dcb, 11, nullptr, nullptr, 0, nullptr), 0u);

    // The port name is given in lower case here and still has to reach COM3.
    CommandRun run = halvix("serial com3 press 2");
    EXPECT_EQ(run.rc, 0) << run.out;
    // The port is open by now, so these two fail for their own content: a scroll word for a serial
    // mouse, and a port number of 0.
    EXPECT_EQ(halvix("serial COM3 scroll up").rc, 2);
    EXPECT_EQ(halvix("serial COM0 click 1").rc, 2);
    // Without event words the command prints the state of the line.
    EXPECT_NE(halvix("serial COM3").out.find("powered     yes"), std::string::npos);

    BYTE buf[16];
    ULONG got = 0;
    ASSERT_EQ(port->read(buf, sizeof buf, &got), 0u);
    // The identification byte 'M' comes first, then one three-byte report in the Microsoft serial
    // mouse format. Its first byte is 0x40, which marks the start of a report, plus 0x10 for the
    // right button, giving 0x50; the two motion bytes are 0.
    ASSERT_EQ(got, 4u);
    EXPECT_EQ(buf[0], 'M');
    EXPECT_EQ(buf[1], 0x50);
    EXPECT_EQ(buf[2], 0x00);
    EXPECT_EQ(buf[3], 0x00);
    port->close();
}
