/*
 * Checks how a SerialMouse gets from its command line to an open port. The constructor parses the
 * options; DetectPort then opens the configured port or tries the existing ones in turn, and
 * OpenPort sets up the line and reads the identification answer. Fake ports play the devices and
 * log requests, and printed text is compared in full. portStatus shows how far it came: -1 with no
 * port open, -2 for an open port without a mouse, 0 when attached, and a positive error code when
 * the open failed.
 */
#include "FakeSerialDevice.h"
#include "input/SerialMouse.h"
#include "tests/host/devices/DevicePrefix.h"

#include <gtest/gtest.h>

namespace {

struct Captured {
    std::string out;
};

class SerialMouseSetupTest : public DevicePrefixTest {
protected:
    void SetUp() override { SerialMouse::resetClassState(); }
};

// The first entry is a program name, which the option parser skips, and the null pointer marks the
// end. The strings are not copied, so they must outlive the vector.
std::vector<const char*> argvOf(std::initializer_list<const char*> args)
{
    std::vector<const char*> v { "velmar" };
    v.insert(v.end(), args);
    v.push_back(nullptr);
    return v;
}

} // namespace

TEST_F(SerialMouseSetupTest, OptionsSetPortDebugLevelAndQuiet)
{
    struct Row {
        std::vector<const char*> args;
        int comPort, debugLevel, quiet;
        const char* output;
    };
    // One character after the letter counts: /C27 gives port 2, and /Quiet is the same as /q. A
    // rejected value leaves the earlier one, so /C3 followed by /Cx stays at 3. /D without a digit
    // means level 1, and an empty argument is passed over in silence.
    const Row rows[] = {
        { { "/C2" }, 2, 0, 0, "" },
        { { "-c0" }, 0, 0, 0, "" },
        { { "/C27" }, 2, 0, 0, "" },
        { { "/C3", "/Cx" }, 3, 0, 0, "Velmar: COM Port must be between 1 and 9 (ex. /C2, ignored\n" },
        { { "/D" }, 0, 1, 0, "" },
        { { "-d3" }, 0, 3, 0, "" },
        { { "/q" }, 0, 0, 1, "" },
        { { "/Quiet" }, 0, 0, 1, "" },
        { { "" }, 0, 0, 0, "" },
        { { "/" }, 0, 0, 0, "Velmar: Unrecognized paramter: \"/\", ignored\n" },
        { { "-h" }, 0, 0, 0, "Velmar: Unrecognized paramter: \"-h\", ignored\n" },
        { { "word" }, 0, 0, 0, "Velmar: Arguments must begin with / or -, ignored\n" },
    };
    for (const Row& row : rows) {
        std::string joined;
        for (const char* a : row.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        std::vector<const char*> argv { "velmar" };
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        SerialMouse mouse(argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
        EXPECT_EQ(mouse.comPort, row.comPort);
        EXPECT_EQ(mouse.debugLevel, row.debugLevel);
        EXPECT_EQ(mouse.quiet, row.quiet);
        EXPECT_EQ(mouse.portStatus, -1) << "the constructor opens nothing";
    }
}

TEST_F(SerialMouseSetupTest, DetectPortScansOrOpensTheConfiguredPort)
{
    struct Row {
        const char* name;
        const char* devices; // [Devices] lines: which ports exist
        std::vector<std::pair<const char*, std::string>> fakes; // port, identification answer
        std::vector<const char*> args;
        bool found;
        const char* portName;
        int portStatus;
        const char* output;
    };
    // A scan that finds no mouse ends with the port closed and status -1, while a port named with
    // /C stays open at -2. A 0xFF before the answer is skipped and bit 7 is ignored: 0xCD without
    // it is 0x4D, the letter M. The first row prints COM0 as the upper end because no port exists.
    const Row rows[] = {
        { "no ports", "", {}, {}, false, "", -1, "Velmar: Unable to detect mouse on COM1 thru COM0\n" },
        { "a port without a mouse", "COM1=mouse", { { "COM1", "" } }, {}, false, "COM1", -1,
            "Velmar: Unable to detect mouse on COM1 thru COM1\n" },
        { "mouse on the second port", "COM1=mouse\nCOM2=mouse", { { "COM1", "" }, { "COM2", "M" } }, {}, true, "COM2",
            0, "Velmar: Successfully Attached to COM2\n" },
        { "0xFF before M", "COM1=mouse", { { "COM1", "\xFFM" } }, {}, true, "COM1", 0,
            "Velmar: Successfully Attached to COM1\n" },
        { "M with bit 7 set", "COM1=mouse", { { "COM1", "\xCD" } }, {}, true, "COM1", 0,
            "Velmar: Successfully Attached to COM1\n" },
        { "the host's emulated mouse", "COM1=mouse", {}, { "/Q" }, true, "COM1", 0, "" },
        { "configured port, silent", "COM1=mouse", { { "COM1", "" } }, { "/C1" }, false, "COM1", -2,
            "Velmar: No mouse detected on port: COM1\nVelmar: Unable to detect mouse on COM1\n" },
        { "configured port, other device", "COM1=mouse", { { "COM1", "X" } }, { "/C1" }, false, "COM1", -2,
            "Velmar: Unrecognized device on port: COM1 Device Id='X' 0x58\nVelmar: Unable to detect mouse on COM1\n" },
        { "configured port missing", "COM1=mouse", {}, { "/C3" }, false, "COM3", 2,
            "Velmar: Error opening port: COM3  rc=2\nVelmar: Unable to detect mouse on COM3\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useDevices(row.devices);
        // Keeps the fakes installed for this row. It is declared before the mouse so that the
        // mouse is destroyed first.
        std::vector<std::shared_ptr<void>> guards;
        for (const auto& [port, answer] : row.fakes)
            guards.push_back(FakeSerialDevice::install(port, answer));
        std::vector<const char*> argv { "velmar" };
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        argv.push_back(nullptr);
        SerialMouse mouse(argv.data());
        testing::internal::CaptureStdout();
        bool found = mouse.DetectPort();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
        EXPECT_EQ(found, row.found);
        EXPECT_STREQ(mouse.portName, row.portName);
        EXPECT_EQ(mouse.portStatus, row.portStatus);
        EXPECT_EQ(mouse.PortOk(), row.found);
        EXPECT_EQ(mouse.hCom != 0, row.portStatus == 0 || row.portStatus == -2) << "a silent port stays open";
    }
}

TEST_F(SerialMouseSetupTest, InitPowersTheMouseDownAndUpOnA1200Baud7BitLine)
{
    useDevices("COM1=mouse");
    auto log = std::make_shared<FakeSerialLog>();
    auto guard = FakeSerialDevice::install("COM1", "M", {}, log);
    auto argv = argvOf({ "/C1", "/D1" });
    SerialMouse mouse(argv.data());
    testing::internal::CaptureStdout();
    EXPECT_EQ(mouse.OpenPort(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SerialMouse::Init ReadByte Id Data=\"M\" (77)  rc=-1\n");
    // The list is compared as a whole, so the order counts as well. Speed and line format come
    // before the modem requests; the first of these clears the two low bits (mask FC) and the
    // second sets them (03), the power-down and power-up after which the mouse identifies itself.
    const std::vector<std::string> expected = {
        "baud 1200",
        "line 7 0 0 0",
        "dcb 200 5 0x14",
        "modem 00 FC",
        "dcb 200 0 0x16",
        "modem 03 FF",
        "dcb 200 20 0x14",
        "dcb 200 0 0x14",
    };
    EXPECT_EQ(log->requests, expected);
    EXPECT_EQ(mouse.readTimeout, 0);
}

TEST_F(SerialMouseSetupTest, DumpStatusPrintsEveryQuery)
{
    useDevices("COM1=mouse");
    auto guard = FakeSerialDevice::install("COM1", "");
    auto argv = argvOf({});
    SerialMouse mouse(argv.data());
    testing::internal::CaptureStdout();
    // A silent port is enough here: OpenPort returns -2 but leaves the handle open, which the
    // queries need. Its message lands in the same capture as the dump.
    EXPECT_EQ(mouse.OpenPort(1), -2);
    mouse.DumpStatus();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "Velmar: No mouse detected on port: COM1\n"
        "Dumping Status of: COM1\n"
        "   ASYNC_GETLINECTRL    rc=   0  Bits=0 Parity=0 Stop=0 Brk=0\n"
        "   ASYNC_GETBAUDRATE    rc=   0  rate=0\n"
        "   ASYNC_GETCOMMSTATUS  rc=   0  stat=0x00\n"
        "   ASYNC_GETLINESTATUS  rc=   0  stat=0x00\n"
        "   ASYNC_GETMODEMOUTPUT rc=   0  stat=0x00\n"
        "   ASYNC_GETCOMMERROR   rc=   0  stat=0x00\n"
        "   ASYNC_GETCOMMEVENT   rc=   0  stat=0x0000\n");
    // Closing clears the handle and also the -2 that OpenPort left, so the status is back at the
    // -1 that the constructor sets.
    mouse.ClosePort();
    EXPECT_EQ(mouse.hCom, 0u);
    EXPECT_EQ(mouse.portStatus, -1);
}
