/*
 * Drives the COM ports through their device calls, both with the emulated serial mouse and with a
 * pseudo-terminal standing in for a real line. The fixture's helpers raise and drop the modem
 * lines, set the read time-out and read what has arrived. The emulated mouse stays silent until
 * DTR and RTS rise, then sends "M" and only after that its packets, so these tests set a no-wait
 * time-out first and power the mouse before they expect data.
 */
#include "DevicePrefix.h"

#include <halvix/devices.h>
#include <halvix/host/Device.h>
#include <halvix/host/SerialMouseLine.h>

#include <fcntl.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace {

class SerialPortTest : public DevicePrefixTest {
protected:
    static std::unique_ptr<hx::Device> open(const char* name, APIRET expected = 0)
    {
        // A value the open must overwrite; a result left unset would show up as 99.
        APIRET rc = 99;
        auto device = hx::openDevice(name, 0, 0, &rc);
        EXPECT_EQ(rc, expected) << name;
        return device;
    }

    // Bits set in `on` raise a line and bits clear in `off` drop one; bit 0 is DTR, bit 1 RTS. So
    // 0x03 with 0xFF raises both, and 0x00 with 0xFC drops both.
    static APIRET modem(hx::Device& d, BYTE on, BYTE off)
    {
        BYTE masks[2] = { on, off };
        // Starts as nonzero so that the check shows a successful call really stored 0.
        USHORT error = 0xFFFF;
        APIRET rc = d.ioctl(IOCTL_ASYNC, ASYNC_SETMODEMCTRL, masks, 2, nullptr, &error, 2, nullptr);
        if (rc == 0) {
            EXPECT_EQ(error, 0);
        }
        return rc;
    }

    // The read time-out goes into bytes 2 and 3, low byte first, in hundredths of a second: 3000
    // is 0x0BB8, stored as B8 0B, and means 30 seconds. The flags choose how a read waits: 0x16
    // returns at once, 0x14 waits for the first data.
    static APIRET setTimeout(hx::Device& d, USHORT hundredths, BYTE flags)
    {
        BYTE dcb[11]
            = { 200, 0, static_cast<BYTE>(hundredths & 0xFF), static_cast<BYTE>(hundredths >> 8), 0, 0, flags };
        return d.ioctl(IOCTL_ASYNC, ASYNC_SETDCBINFO, dcb, sizeof dcb, nullptr, nullptr, 0, nullptr);
    }

    // One single read of up to 64 bytes. How long it may block depends on the last setTimeout(),
    // so call that first.
    static std::string readAll(hx::Device& d)
    {
        BYTE buf[64];
        ULONG got = 0;
        EXPECT_EQ(d.read(buf, sizeof buf, &got), 0u);
        return std::string(reinterpret_cast<char*>(buf), got);
    }

    static std::string hexOf(const std::string& bytes)
    {
        std::string out;
        char two[4];
        // Taken as unsigned char, since a negative char would print as more than two digits.
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02X", c);
            out += two;
        }
        return out;
    }
};

} // namespace

TEST_F(SerialPortTest, EmulatedMouseAnswersWhenDtrAndRtsRiseAfterDropping)
{
    useDevices("COM1=mouse");
    auto port = open("COM1");
    ASSERT_TRUE(port);
    ASSERT_EQ(setTimeout(*port, 0, 0x16), 0u); // no-wait reads
    EXPECT_EQ(readAll(*port), "") << "an unpowered mouse sends nothing";
    // Both lines are off after this, so the next call gives the mouse a real rise to answer.
    EXPECT_EQ(modem(*port, 0x00, 0xFC), 0u);
    EXPECT_EQ(readAll(*port), "");
    EXPECT_EQ(modem(*port, 0x03, 0xFF), 0u);
    EXPECT_EQ(readAll(*port), "M");
    // DTR is already on, so raising it again is no change.
    EXPECT_EQ(modem(*port, 0x01, 0xFF), 0u);
    EXPECT_EQ(readAll(*port), "") << "no second answer without a drop";
    BYTE out = 0;
    EXPECT_EQ(port->ioctl(IOCTL_ASYNC, ASYNC_GETMODEMOUTPUT, nullptr, 0, nullptr, &out, 1, nullptr), 0u);
    EXPECT_EQ(out, 0x03);
    EXPECT_EQ(modem(*port, 0x01, 0xFC), ERROR_INVALID_PARAMETER) << "turning DTR on and off at once";
}

TEST_F(SerialPortTest, EventsBecomeThreeBytePackets)
{
    struct Row {
        const char* name;
        hx::PointerEvent event;
        const char* bytes;
    };
    // The first byte is 0x40, plus 0x20 for button 1 and 0x10 for button 2, with the top two bits
    // of dy in bits 2-3 and of dx in bits 0-1. The low six bits follow, dx first. A step of -1 is
    // 0xFF on each axis, hence 4F 3F 3F. 200 is split into 127 and 73: 41 3F 00, then 41 09 00.
    const Row rows[] = {
        { "press 1", hx::PointerEvent::press(1), "600000" },
        { "release 1", hx::PointerEvent::release(1), "400000" },
        { "click 2", hx::PointerEvent::click(2), "500000400000" },
        { "chord", hx::PointerEvent::chord(), "700000400000" },
        { "move 1 63", hx::PointerEvent::motion(1, 63), "40013F" },
        { "move -1 -1", hx::PointerEvent::motion(-1, -1), "4F3F3F" },
        { "move 200 0 splits", hx::PointerEvent::motion(200, 0), "413F00410900" },
    };
    useDevices("COM2=mouse");
    auto port = open("COM2");
    ASSERT_TRUE(port);
    ASSERT_EQ(setTimeout(*port, 0, 0x16), 0u);
    auto line = hx::SerialMouseLine::forPort(2);
    EXPECT_FALSE(line->inject(hx::PointerEvent::click(1))) << "not powered yet";
    modem(*port, 0x03, 0xFF);
    // Takes the "M" out of the way, or it would stand in front of the first row's bytes.
    EXPECT_EQ(readAll(*port), "M");
    // The mouse is not reset between rows: "release 1" relies on the press in the row before it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(line->inject(row.event));
        EXPECT_EQ(hexOf(readAll(*port)), row.bytes);
    }
    EXPECT_FALSE(line->inject(hx::PointerEvent::wheel(1))) << "a serial mouse has no wheel";
    modem(*port, 0x00, 0xFC);
    EXPECT_FALSE(line->inject(hx::PointerEvent::click(1)));
}

TEST_F(SerialPortTest, PortsExistOnlyWhenConfiguredAndOpenOnce)
{
    // COM2 is left out, and COM3 has a full path to something that does not exist. COM5, COM6 and
    // COM7 name neither a full path nor a plain "mouse".
    useDevices("COM1=mouse\nCOM3=/nonexistent/ttyS7\nCOM5=modem\nCOM6=dev/ttyS0\nCOM7=mouse:script:moves.txt");
    BYTE count = 0;
    EXPECT_EQ(DosDevConfig(&count, DEVINFO_RS232), 0u);
    EXPECT_EQ(count, 7) << "counted up to the highest configured port";
    EXPECT_EQ(DosDevConfig(nullptr, DEVINFO_RS232), ERROR_INVALID_PARAMETER);

    // COM2 lies within the count of 7 but has no setting, so it cannot be opened.
    EXPECT_FALSE(open("COM2", ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(open("COM3", ERROR_FILE_NOT_FOUND));
    // Neither a port nor a script is looked up from wherever the program
    // runs: each such value is one warning.
    for (const char* port : { "COM5", "COM6", "COM7" }) {
        SCOPED_TRACE(port);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(open(port, ERROR_FILE_NOT_FOUND));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(std::string("[Devices] ") + port + "="), std::string::npos) << err;
        EXPECT_NE(err.find("is not valid; using no port"), std::string::npos) << err;
    }

    auto first = open("COM1");
    ASSERT_TRUE(first);
    EXPECT_FALSE(open("COM1", ERROR_SHARING_VIOLATION));
    // Closing alone frees the port; the device object still exists when it is opened again.
    first->close();
    EXPECT_TRUE(open("COM1"));

    // The name test looks at the form only: COM9 is a device name although nothing is configured
    // for it.
    EXPECT_TRUE(hx::isDeviceName("COM9"));
    EXPECT_FALSE(hx::isDeviceName("COM0"));
    EXPECT_FALSE(hx::isDeviceName("COM10"));
}

TEST_F(SerialPortTest, ScriptedMouseStartsAfterIdentification)
{
    // The second click comes after a wait of 600000 ms, far longer than the test runs, so it must
    // not appear.
    std::string script
        = DevicePrefix::instance().writeFile("serial.script", "click 1\nwait 600000\nclick 2\n").string();
    useDevices("COM1=mouse:script:" + script);
    auto port = open("COM1");
    ASSERT_TRUE(port);
    setTimeout(*port, 0, 0x16);
    EXPECT_EQ(readAll(*port), "");
    modem(*port, 0x03, 0xFF);
    // 4D is the "M", followed by the press and the release of click 1.
    EXPECT_EQ(hexOf(readAll(*port)), "4D600000400000");
    EXPECT_EQ(readAll(*port), "");
}

// A port named by a link, as /dev/serial/by-id names real adapters, is
// no runtime file: it opens as named and reaches the line behind it.
TEST_F(SerialPortTest, APortNamedThroughALinkOpensAsNamed)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The other end of a pseudo-terminal can be opened only after grantpt and unlockpt.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::filesystem::path link = DevicePrefix::instance().root() / "usb-Serial_Mouse-if00-port0";
    // Removes a link left from an earlier run, since create_symlink fails if the name exists.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(::ptsname(master), link);
    useDevices("COM5=" + link.string());
    auto port = open("COM5");
    ASSERT_TRUE(port);
    // What is written to the master end arrives as input at the port.
    ASSERT_EQ(::write(master, "M", 1), 1);
    // The 30 seconds are only an upper limit; the read returns as soon as it has data.
    ASSERT_EQ(setTimeout(*port, 3000, 0x14), 0u);
    EXPECT_EQ(readAll(*port), "M");
    port->close();
    ::close(master);
    std::filesystem::remove(link);
}

TEST_F(SerialPortTest, RealPortIsSetUpThroughTermios)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    useDevices(std::string("COM4=") + ::ptsname(master));
    auto port = open("COM4");
    ASSERT_TRUE(port);

    USHORT baud = 1200;
    // 1200 is accepted and must still be reported after 1234 has been refused below.
    EXPECT_EQ(port->ioctl(IOCTL_ASYNC, ASYNC_SETBAUDRATE, &baud, 2, nullptr, nullptr, 0, nullptr), 0u);
    // A pseudo-terminal keeps no character size: the request may fail, and
    // what the port reports must be what the line really has.
    BYTE line[4] = { 7, 0, 0, 0 };
    port->ioctl(IOCTL_ASYNC, ASYNC_SETLINECTRL, line, 4, nullptr, nullptr, 0, nullptr);
    USHORT odd = 1234;
    EXPECT_EQ(
        port->ioctl(IOCTL_ASYNC, ASYNC_SETBAUDRATE, &odd, 2, nullptr, nullptr, 0, nullptr), ERROR_INVALID_PARAMETER);
    BYTE badLine[4] = { 9, 0, 0, 0 };
    EXPECT_EQ(
        port->ioctl(IOCTL_ASYNC, ASYNC_SETLINECTRL, badLine, 4, nullptr, nullptr, 0, nullptr), ERROR_INVALID_PARAMETER);

    USHORT gotBaud = 0;
    EXPECT_EQ(port->ioctl(IOCTL_ASYNC, ASYNC_GETBAUDRATE, nullptr, 0, nullptr, &gotBaud, 2, nullptr), 0u);
    EXPECT_EQ(gotBaud, 1200);
    // Filled with a value that no valid answer contains, so bytes the call leaves alone would
    // stand out.
    BYTE gotLine[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
    EXPECT_EQ(port->ioctl(IOCTL_ASYNC, ASYNC_GETLINECTRL, nullptr, 0, nullptr, gotLine, 4, nullptr), 0u);
    // Opens the same terminal a second time to read its settings without going through the port.
    // O_NOCTTY keeps it from becoming the test's controlling terminal.
    int other = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios real {};
    ASSERT_EQ(::tcgetattr(other, &real), 0);
    ::close(other);
    tcflag_t size = real.c_cflag & CSIZE;
    // Data bits are reported as their number; parity is 0 for none, 1 for odd and 2 for even; stop
    // bits are 0 for one and 2 for two.
    EXPECT_EQ(gotLine[0], size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8);
    EXPECT_EQ(gotLine[1], (real.c_cflag & PARENB) ? ((real.c_cflag & PARODD) ? 1 : 2) : 0);
    EXPECT_EQ(gotLine[2], (real.c_cflag & CSTOPB) ? 2 : 0);

    // A pseudo-terminal has no modem lines; whatever the call answers, the
    // port goes on working.
    modem(*port, 0x03, 0xFF);

    ASSERT_EQ(setTimeout(*port, 0, 0x14), 0u);
    EXPECT_EQ(readAll(*port), "") << "a wait-for-something read ends empty at its time-out";
    // No line end follows, and 0x01 is a control character: the bytes arrive as they are only if
    // the port has switched off line editing.
    ASSERT_EQ(::write(master, "M\x40\x01", 3), 3);
    ASSERT_EQ(setTimeout(*port, 3000, 0x14), 0u);
    EXPECT_EQ(readAll(*port), "M\x40\x01");
    ULONG written = 0;
    EXPECT_EQ(port->write("hi", 2, &written), 0u);
    EXPECT_EQ(written, 2u);
    char echo[4] = {};
    // Exactly two bytes, "hi". If the terminal echoed its input, the three bytes written above
    // would be in here too.
    EXPECT_EQ(::read(master, echo, sizeof echo), 2);
    port->close();
    ::close(master);
}
