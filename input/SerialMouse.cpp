#include "input/SerialMouse.h"

#include <halvix/devices.h>
#include <halvix/files.h>
#include <halvix/kernel.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Shared by every SerialMouse: the bytes received and not yet handed out.
// Only one reader runs at a time, so it has no lock.
struct ReadBuffer {
    BYTE data[256];
    ULONG count;
    // Bytes from pos up to count are still to be handed out; pos equal to count means empty.
    ULONG pos;
};
ReadBuffer s_buffer {};

constexpr int MAX_PORTS = 9;

} // namespace

SerialMouse::SerialMouse(const char* const* argv)
{
    // argv[0] is skipped as the program name, and the list must end in a null pointer.
    if (!argv || !argv[0])
        return;
    for (const char* const* arg = argv + 1; *arg; ++arg)
        ParseOption(*arg);
}

SerialMouse::~SerialMouse()
{
    ClosePort();
}

void SerialMouse::ParseOption(const char* arg)
{
    if (arg[0] == '\0')
        return;
    if (arg[0] != '/' && arg[0] != '-') {
        std::printf("Velmar: Arguments must begin with / or -, ignored\n");
        return;
    }
    char optionDigit = arg[1] ? arg[2] : '\0';
    bool digit = std::isdigit(static_cast<unsigned char>(optionDigit)) != 0;
    switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
    case 'c':
        if (digit)
            comPort = optionDigit - '0';
        else
            std::printf("Velmar: COM Port must be between 1 and 9 (ex. /C2, ignored\n");
        break;
    case 'd':
        debugLevel = digit ? optionDigit - '0' : 1;
        break;
    case 'q':
        quiet = 1;
        break;
    default:
        std::printf("Velmar: Unrecognized paramter: \"%s\", ignored\n", arg);
        break;
    }
}

APIRET SerialMouse::AsyncIOCtl(ULONG function, void* parm, ULONG parmLen, void* data, ULONG dataLen)
{
    return DosDevIOCtl(hCom, IOCTL_ASYNC, function, parm, parmLen, nullptr, data, dataLen, nullptr);
}

bool SerialMouse::DetectPort()
{
    BYTE ports = 0;
    if (DosDevConfig(&ports, DEVINFO_RS232) != 0)
        ports = 0;
    int result = -1;
    if (comPort != 0) {
        result = OpenPort(comPort);
    } else {
        // Mutes OpenPort's failure messages, since a port without a mouse is expected during the
        // scan.
        probing = 1;
        // The port name holds one digit: more reported ports than nine
        // cannot be named, so the scan stops at COM9.
        int last = ports > MAX_PORTS ? MAX_PORTS : ports;
        for (int n = 1; n <= last; ++n) {
            comPort = n;
            result = OpenPort(n);
            if (result == 0)
                break;
            // A failed try may have left the port open. Closing also puts portStatus back to -1,
            // at which Track searches again.
            ClosePort();
        }
        probing = 0;
        // Back to 0, so that the next call scans again and the failure message names the range.
        comPort = 0;
    }
    if (result != 0) {
        if (comPort != 0)
            std::printf("Velmar: Unable to detect mouse on %s\n", portName);
        else
            std::printf("Velmar: Unable to detect mouse on COM1 thru COM%d\n", ports);
    } else if (!quiet) {
        std::printf("Velmar: Successfully Attached to %s\n", portName);
    }
    return result == 0;
}

int SerialMouse::OpenPort(int n)
{
    // n must be 1 to 9: "COM", one digit and the NUL fill the five bytes of portName.
    std::snprintf(portName, sizeof portName, "COM%c", static_cast<char>('0' + n));
    hCom = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(portName, &hCom, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr);
    if (rc != 0) {
        if (!probing)
            std::printf("Velmar: Error opening port: %s  rc=%d\n", portName, static_cast<int>(rc));
        hCom = 0;
        portStatus = static_cast<std::int32_t>(rc);
        return portStatus;
    }
    portStatus = -2;
    BYTE id = Init();
    if (id == 'M') {
        portStatus = 0;
        return 0;
    }
    if (!probing) {
        if (id == '!')
            std::printf("Velmar: No mouse detected on port: %s\n", portName);
        else
            std::printf("Velmar: Unrecognized device on port: %s Device Id='%c' 0x%2X\n", portName, id, id);
    }
    portStatus = -2;
    return -2;
}

// on holds the bits to raise, off the mask of bits to keep: 0x00 with 0xFC drops the lowest two,
// 0x03 with 0xFF raises them. step only tells the calls apart in the messages; a failure is
// printed, not returned.
void SerialMouse::SetModem(BYTE on, BYTE off, int step)
{
    BYTE masks[2] = { on, off };
    USHORT error = 0;
    APIRET rc = AsyncIOCtl(ASYNC_SETMODEMCTRL, masks, sizeof masks, &error, sizeof error);
    if (rc != 0)
        std::printf("SerialMouse::Init Error ASYNC_SETMODEMCTRL %d.  rc=%d\n", step, static_cast<int>(rc));
    else if (error != 0)
        std::printf("SerialMouse::Init ComError ASYNC_SETMODEMCTRL %d.  Err=%d\n", step, error);
}

BYTE SerialMouse::Init()
{
    USHORT baud = 1200;
    APIRET rc = AsyncIOCtl(ASYNC_SETBAUDRATE, &baud, sizeof baud, nullptr, 0);
    if (rc != 0)
        std::printf("SerialMouse::Init Error ASYNC_SETBAUDRATE.  rc=%d\n", static_cast<int>(rc));
    BYTE line[4] = { 7, 0, 0, 0 };
    rc = AsyncIOCtl(ASYNC_SETLINECTRL, line, sizeof line, nullptr, 0);
    if (rc != 0)
        std::printf("SerialMouse::Init Error ASYNC_SETLINECTRL.  rc=%d\n", static_cast<int>(rc));
    SetDCBInfo(5);
    SetModem(0x00, 0xFC, 1); // DTR and RTS drop: the mouse powers down
    DosSleep(300);
    BYTE discard = 0;
    // Empties the line and the shared buffer, so that old bytes, even from a port tried before,
    // are not taken for the id.
    while (ReadByte(&discard, -1) == 0) { }
    SetModem(0x03, 0xFF, 2); // and rise: the mouse answers with its id
    BYTE id = 0;
    int result = ReadByte(&id, 20);
    if (result != 0) {
        if (debugLevel)
            DumpStatus();
        // OpenPort tests for '!' to tell silence from an unknown device.
        id = '!';
    } else {
        BYTE second = 0;
        result = ReadByte(&second, 0);
        // A leading 0xFF gives way to the byte after it: 0xFF, 'M' yields 'M'.
        if (result == 0 && id == 0xFF)
            id = second;
    }
    // The line carries 7-bit characters, so bit 7 is dropped: 0xCD becomes 0x4D, 'M'.
    id &= 0x7F;
    if (debugLevel)
        std::printf("SerialMouse::Init ReadByte Id Data=\"%c\" (%d)  rc=%d\n", id, id, result);
    return id;
}

// A timeout of 5 puts 200 in bytes 0-1 and 5 in bytes 2-3; -1 sends a read time of 0 and a
// different flag byte. readTimeout changes only once the host has accepted the block, since
// ReadByte compares against it to skip needless calls.
APIRET SerialMouse::SetDCBInfo(SHORT timeout)
{
    BYTE dcb[11] = {};
    USHORT write = 200;
    USHORT read = timeout < 0 ? 0 : static_cast<USHORT>(timeout);
    std::memcpy(dcb, &write, 2);
    std::memcpy(dcb + 2, &read, 2);
    dcb[6] = timeout == -1 ? 0x16 : 0x14;
    APIRET rc = AsyncIOCtl(ASYNC_SETDCBINFO, dcb, sizeof dcb, nullptr, 0);
    if (rc != 0)
        std::printf("SerialMouse::SetDCBInfo Error ASYNC_SETDCBINFO.  rc=%d\n", static_cast<int>(rc));
    else
        readTimeout = timeout;
    return rc;
}

// Returns 0 with a byte, -1 when the read brought none, or the host's error code; without a byte,
// out is set to 0. The timeout matters only when the buffer is empty, and a value below -1 leaves
// the port's setting as it is.
int SerialMouse::ReadByte(BYTE* out, SHORT timeout)
{
    int result = 0;
    if (s_buffer.pos >= s_buffer.count) {
        if (timeout >= -1 && timeout != readTimeout)
            SetDCBInfo(timeout);
        ULONG got = 0;
        APIRET rc = DosRead(hCom, s_buffer.data, sizeof s_buffer.data, &got);
        result = rc != 0 ? static_cast<int>(rc) : got == 0 ? -1 : 0;
        // A count of 0 after a failure keeps the bytes of an earlier read from being handed out
        // again.
        s_buffer.count = result == 0 ? got : 0;
        s_buffer.pos = 0;
        if (debugLevel > 2) {
            if (result == -1)
                std::printf(".");
            else
                std::printf("Read %d bytes RC=%d\n", static_cast<int>(s_buffer.count), result);
        }
        if (debugLevel && result > 0)
            DumpStatus();
    }
    if (s_buffer.pos < s_buffer.count) {
        *out = s_buffer.data[s_buffer.pos++];
        return 0;
    }
    *out = 0;
    return result;
}

void SerialMouse::DumpStatus()
{
    std::printf("Dumping Status of: %s\n", portName);
    BYTE line[4] = {};
    APIRET rc = AsyncIOCtl(ASYNC_GETLINECTRL, nullptr, 0, line, sizeof line);
    std::printf("   ASYNC_GETLINECTRL    rc=%4d  Bits=%d Parity=%d Stop=%d Brk=%d\n", static_cast<int>(rc), line[0],
        line[1], line[2], line[3]);
    USHORT rate = 0;
    rc = AsyncIOCtl(ASYNC_GETBAUDRATE, nullptr, 0, &rate, sizeof rate);
    std::printf("   ASYNC_GETBAUDRATE    rc=%4d  rate=%d\n", static_cast<int>(rc), rate);
    BYTE b = 0;
    rc = AsyncIOCtl(ASYNC_GETCOMMSTATUS, nullptr, 0, &b, 1);
    std::printf("   ASYNC_GETCOMMSTATUS  rc=%4d  stat=0x%02X\n", static_cast<int>(rc), b);
    // Cleared before the next query, so that a failed one does not print the previous value.
    b = 0;
    rc = AsyncIOCtl(ASYNC_GETLINESTATUS, nullptr, 0, &b, 1);
    std::printf("   ASYNC_GETLINESTATUS  rc=%4d  stat=0x%02X\n", static_cast<int>(rc), b);
    b = 0;
    rc = AsyncIOCtl(ASYNC_GETMODEMOUTPUT, nullptr, 0, &b, 1);
    std::printf("   ASYNC_GETMODEMOUTPUT rc=%4d  stat=0x%02X\n", static_cast<int>(rc), b);
    b = 0;
    rc = AsyncIOCtl(ASYNC_GETCOMMERROR, nullptr, 0, &b, 1);
    std::printf("   ASYNC_GETCOMMERROR   rc=%4d  stat=0x%02X\n", static_cast<int>(rc), b);
    USHORT event = 0;
    rc = AsyncIOCtl(ASYNC_GETCOMMEVENT, nullptr, 0, &event, sizeof event);
    std::printf("   ASYNC_GETCOMMEVENT   rc=%4d  stat=0x%04X\n", static_cast<int>(rc), event);
}

void SerialMouse::ClosePort()
{
    if (hCom != 0) {
        APIRET rc = DosClose(hCom);
        if (rc != 0)
            std::printf("SerialMouse::ClosePort Error DosClose.  rc=%d\n", static_cast<int>(rc));
        hCom = 0;
    }
    portStatus = -1;
}

int SerialMouse::Perform()
{
    std::printf("SerialMouse::Perform Dummy Function Left:%1d  Right:%1d  Xpos:%d  Ypos=%d\n", left, right, x, y);
    // Both buttons down give 0, which ends Track's loop.
    return left && right ? 0 : 1;
}

void SerialMouse::resetReadBuffer()
{
    // The buffer is local to this file, so resetClassState can reach it only through this method.
    s_buffer = ReadBuffer {};
}
