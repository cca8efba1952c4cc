// The device IOCtls with whatever packets a caller passes: category 7 on
// "MOUSE$" and category 1 on COM1 with the emulated serial mouse
// ([Devices] COM1=mouse), through DosOpen and DosDevIOCtl. The input is a
// sequence of calls:
//   byte 0  bit 0 the port, else the mouse; bit 1 a wrong category;
//           bit 2 no parameter buffer; bit 3 no data buffer;
//           bit 4 feed an event to the device instead (byte 1 its kind);
//           bit 7 byte 1 is the function itself, else an index of the
//           device's functions
//   byte 1  the function; bytes 2 and 3 the parameter and data lengths
//   then the parameter and data bytes (zeros once the input ends).
// Each buffer is exactly as long as the length passed with it, so that a
// look beyond what the caller said it holds is an overflow.
#include "FuzzSupport.h"

#include <halvix/devices.h>
#include <halvix/errors.h>
#include <halvix/files.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/SerialMouseLine.h>
#include <halvix/mousedriver.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

constexpr ULONG MouseFunctions[]
    = { PNT_READPACKET, PNT_WRITEPACKET, PNT_SCROLLTABLES, PNT_MOTIONPARAMS, PNT_DRIVERWORD, PNT_REGISTERSEM };
constexpr ULONG PortFunctions[] = { ASYNC_SETBAUDRATE, ASYNC_SETLINECTRL, ASYNC_SETMODEMCTRL, ASYNC_SETDCBINFO,
    ASYNC_GETBAUDRATE, ASYNC_GETLINECTRL, ASYNC_GETCOMMSTATUS, ASYNC_GETLINESTATUS, ASYNC_GETMODEMOUTPUT,
    ASYNC_GETCOMMERROR, ASYNC_GETCOMMEVENT };

HFILE g_mouse = 0;
HFILE g_port = 0;
hx::SerialMouseLine* g_line = nullptr;

// What the port was last set to, as its GET functions must report it.
struct PortModel {
    unsigned baud = 0;
    bool baudSet = false;
    BYTE line[3] {};
    bool lineSet = false;
    BYTE timeoutFlags = 0;
};
PortModel g_model;

class Input {
public:
    explicit Input(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    bool empty() const { return m_bytes.empty(); }
    BYTE byte()
    {
        if (m_bytes.empty())
            return 0;
        auto b = static_cast<BYTE>(m_bytes.front());
        m_bytes.remove_prefix(1);
        return b;
    }
    std::unique_ptr<BYTE[]> buffer(ULONG length)
    {
        auto out = std::make_unique<BYTE[]>(length);
        for (ULONG i = 0; i < length; ++i)
            out[i] = byte();
        return out;
    }

private:
    std::string_view m_bytes;
};

HFILE openDevice(const char* name)
{
    HFILE handle = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(name, &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
    if (rc != NO_ERROR) {
        std::fprintf(stderr, "ioctl_fuzz: DosOpen %s gave %lu\n", name, static_cast<unsigned long>(rc));
        std::abort();
    }
    return handle;
}

void feed(bool port, BYTE kind)
{
    using hx::PointerEvent;
    const int button = 1 + (kind >> 7);
    const PointerEvent events[] = { PointerEvent::motion((kind & 0x20) ? 40000 : -3, (kind & 0x40) ? -300 : 7),
        PointerEvent::press(button), PointerEvent::release(button), PointerEvent::click(button), PointerEvent::chord(),
        PointerEvent::wheel(static_cast<BYTE>(1 + (kind >> 6))) };
    const PointerEvent& e = events[kind % 6];
    if (port)
        g_line->inject(e);
    else
        hx::MouseDriver::shared().inject(e);
}

void checkMouse(ULONG function, APIRET rc, const BYTE* parm, const BYTE* data)
{
    FUZZ_CHECK(
        rc == NO_ERROR || rc == ERROR_INVALID_PARAMETER || rc == ERROR_INVALID_FUNCTION || rc == ERROR_GEN_FAILURE);
    if (rc != NO_ERROR)
        return;
    const hx::MouseDriverSnapshot s = hx::MouseDriver::shared().snapshot();
    if (function == PNT_READPACKET) {
        FUZZ_CHECK(data[0] == 16 && data[1] == 0 && (data[2] & 1));
        FUZZ_CHECK((data[5] & ~3) == 0 && data[3] <= 4);
    } else if (function == PNT_WRITEPACKET) {
        FUZZ_CHECK((s.mode & DRIVER_MODE_SERVER_BITS) == (parm[2] & DRIVER_MODE_SERVER_BITS));
    } else if (function == PNT_DRIVERWORD && data[0] == DRIVERWORD_SCROLLMODE && data[1] == 0) {
        // A scroll mode is on exactly when the value sent is not 0.
        FUZZ_CHECK((s.scrollMode != 0) == (data[2] != 0 || data[3] != 0));
    }
}

void checkPort(ULONG function, APIRET rc, const BYTE* parm, ULONG parmLenMax, const BYTE* data)
{
    FUZZ_CHECK(rc == NO_ERROR || rc == ERROR_INVALID_PARAMETER || rc == ERROR_INVALID_FUNCTION);
    if (rc != NO_ERROR)
        return;
    switch (function) {
    case ASYNC_SETBAUDRATE:
        g_model.baud = static_cast<unsigned>(parm[0] | (parm[1] << 8));
        g_model.baudSet = true;
        break;
    case ASYNC_SETLINECTRL:
        std::memcpy(g_model.line, parm, 3);
        g_model.lineSet = true;
        break;
    case ASYNC_SETDCBINFO:
        FUZZ_CHECK(parmLenMax >= 11);
        g_model.timeoutFlags = parm[6];
        break;
    case ASYNC_GETBAUDRATE:
        if (g_model.baudSet)
            FUZZ_CHECK(static_cast<unsigned>(data[0] | (data[1] << 8)) == g_model.baud);
        break;
    case ASYNC_GETLINECTRL:
        if (g_model.lineSet)
            FUZZ_CHECK(std::memcmp(data, g_model.line, 3) == 0);
        break;
    case ASYNC_GETMODEMOUTPUT:
        FUZZ_CHECK((data[0] & ~3) == 0);
        break;
    default:
        break;
    }
}

// One call; false once the input is used up.
bool call(Input& in)
{
    if (in.empty())
        return false;
    const BYTE how = in.byte();
    const BYTE which = in.byte();
    const bool port = how & 1;
    if (how & 0x10) {
        feed(port, which);
        return true;
    }
    const ULONG function = (how & 0x80) ? which
        : port                          ? PortFunctions[which % std::size(PortFunctions)]
                                        : MouseFunctions[which % std::size(MouseFunctions)];
    const ULONG category = (how & 2) ? which : port ? IOCTL_ASYNC : IOCTL_POINTINGDEVICE;
    const ULONG parmLenMax = in.byte() % 24;
    const ULONG dataLenMax = in.byte() % 24;
    std::unique_ptr<BYTE[]> parm = in.buffer(parmLenMax);
    std::unique_ptr<BYTE[]> data = in.buffer(dataLenMax);
    BYTE* parmArg = (how & 4) ? nullptr : parm.get();
    BYTE* dataArg = (how & 8) ? nullptr : data.get();
    ULONG parmLen = parmLenMax;
    ULONG dataLen = dataLenMax;
    APIRET rc = DosDevIOCtl(
        port ? g_port : g_mouse, category, function, parmArg, parmLenMax, &parmLen, dataArg, dataLenMax, &dataLen);
    // The lengths given back never claim more than the buffers hold.
    FUZZ_CHECK(parmLen <= parmLenMax && dataLen <= dataLenMax);
    if ((how & 2) && category != (port ? IOCTL_ASYNC : IOCTL_POINTINGDEVICE))
        FUZZ_CHECK(rc == ERROR_INVALID_FUNCTION);
    else if (port)
        checkPort(function, rc, parmArg, parmLenMax, dataArg);
    else
        checkMouse(function, rc, parmArg, dataArg);
    // A read that the port set not to wait takes what the mouse has sent.
    if (port && (g_model.timeoutFlags & 0x06) == 0x06) {
        BYTE bytes[16];
        ULONG got = 0;
        FUZZ_CHECK(DosRead(g_port, bytes, sizeof bytes, &got) == NO_ERROR && got <= sizeof bytes);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    // A packet read with nothing to report waits for news up to ReadWait:
    // 30 ms by default, which over an input's 256 calls came to 8 s of
    // waiting, near the run's limit for one input. A millisecond still
    // takes the waiting path.
    std::ofstream(std::string(std::getenv("HALVIX_PREFIX")) + "/system.ini", std::ios::trunc)
        << "[System]\nBootDrive=C\n[Devices]\nCOM1=mouse\nSecondPointer=feed\nReadWait=1\n";
    hx::Prefix::current().reload();
    g_mouse = openDevice("MOUSE$");
    g_port = openDevice("COM1");
    g_line = hx::SerialMouseLine::forPort(1).release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    hx::MouseDriver::shared().reset();
    g_model = PortModel {};
    // The port starts each input with reads that do not wait.
    const BYTE noWait[11] = { 0, 0, 0, 0, 0, 0, 0x06 };
    ULONG parmLen = sizeof noWait;
    FUZZ_CHECK(DosDevIOCtl(g_port, IOCTL_ASYNC, ASYNC_SETDCBINFO, const_cast<BYTE*>(noWait), sizeof noWait, &parmLen,
                   nullptr, 0, nullptr)
        == NO_ERROR);
    g_model.timeoutFlags = 0x06;
    Input in(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int calls = 0; calls < 256 && call(in); ++calls) { }
    return 0;
}
