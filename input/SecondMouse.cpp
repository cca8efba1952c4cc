/*
 * Runs the second pointing device through the MOUSE$ driver, or through the serial port code of
 * its base class when the settings choose that source. Construction opens the driver and pushes
 * the settings into it; destruction clears the server's mode bits before closing the handle. The
 * record last exchanged is kept in packet, and mode changes are made by reading it, altering it
 * and writing it back. A reader thread with a caller-supplied body is started and joined here, and
 * must be stopped before the object goes.
 */
#include "input/SecondMouse.h"

#include "settings/Settings.h"

#include <halvix/devices.h>
#include <halvix/mousedriver.h>
#include <halvix/files.h>
#include <halvix/window.h>

#include <cstring>

SecondMouse* secondMouse = nullptr;

namespace {

// Rows of the two scroll tables, by the system's scrolling speed.
constexpr BYTE SCROLL_TABLE_A[8][8] = {
    { 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04 },
    { 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02 },
    { 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04, 0x06 },
    { 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04 },
};
constexpr BYTE SCROLL_TABLE_B[8][8] = {
    { 0x00, 0x12, 0x06, 0x03, 0x02, 0x01, 0x01, 0x01 },
    { 0x00, 0x16, 0x0A, 0x06, 0x04, 0x02, 0x01, 0x01 },
    { 0x00, 0x10, 0x05, 0x03, 0x01, 0x01, 0x01, 0x01 },
    { 0x00, 0x12, 0x06, 0x03, 0x02, 0x01, 0x01, 0x01 },
};

} // namespace

SecondMouse::SecondMouse(const char* const* argv)
    : SerialMouse(argv)
{
    // The limits are the last valid coordinates: a width of 1024 gives maxX 1023 and a starting
    // ptrX of 511.
    maxX = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - 1;
    maxY = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 1;
    ptrX = maxX / 2;
    ptrY = maxY / 2;
    OpenDriverChannel();
}

SecondMouse::~SecondMouse()
{
    // Tests hDriver and not hDriverOk: a driver that opened but failed its status query has
    // hDriverOk 0 and still needs closing.
    if (hDriver != 0) {
        ApplySettings(false);
        DosClose(hDriver);
    }
}

void SecondMouse::OpenDriverChannel()
{
    if (g_settings.effectiveSource() == Settings::SerialSource)
        DetectPort();
    ULONG action = 0;
    HFILE h = 0;
    if (DosOpen("MOUSE$", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
            OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr)
        != 0)
        h = 0;
    // hDriver is the handle to use and close, while hDriverOk only records that the driver is
    // usable. With both 0 the later driver calls return false without an IOCtl.
    hDriverOk = h;
    hDriver = h;
    SetScrollMode(g_settings.useLMScroll);
    if (ApplySettings(true))
        ReadPacket();
    else
        hDriverOk = 0;
}

// Judges only the chosen source: without a source nothing can fail, and a serial mouse does not
// depend on the driver having opened.
bool SecondMouse::Ok()
{
    std::uint8_t source = g_settings.effectiveSource();
    if (source == Settings::SourceNone)
        return true;
    if (source == Settings::SerialSource)
        return PortOk();
    return hDriverOk != 0;
}

// The new pointers are stored before the wait, so posts that load them later use the new windows.
// A thread counted in deliveries must not call this, since it would wait for itself.
void SecondMouse::AttachWindows(LiteWindow* action, LiteWindow* scroll)
{
    actionWindow.store(action);
    scrollWindow.store(scroll);
    // The server destroys the windows it detaches: a post that took one of
    // them before the store must end first, or it posts through a dead object.
    while (deliveries.load() != 0)
        DosSleep(1);
}

void SecondMouse::StartReader(PFNTHREAD body)
{
    // Cleared before the thread exists, so that a value the new thread stores here is not
    // overwritten.
    finished = 0;
    readerTid = 0;
    TID tid = 0;
    DosCreateThread(&tid, body, 0, 0, 20480);
    readerTid = tid;
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, tid);
}

void SecondMouse::StopReader()
{
    // A zero id means no reader was started or it was already joined, so a repeated call does
    // nothing.
    if (readerTid == 0)
        return;
    TID tid = readerTid;
    if (ReaderRunning())
        DosKillThread(tid);
    // A killed thread is joined as well, so that it is gone before the
    // object it works on is deleted.
    DosWaitThread(&tid, DCWW_WAIT);
    readerTid = 0;
}

APIRET SecondMouse::DriverIOCtl(ULONG function, void* parm, ULONG parmLen, void* data, ULONG dataLen)
{
    return DosDevIOCtl(hDriver, IOCTL_POINTINGDEVICE, function, parm, parmLen, nullptr, data, dataLen, nullptr);
}

void SecondMouse::ReadPacket()
{
    // The driver fills a copy, so a read that fails halfway leaves packet's buttons and mode
    // intact.
    DriverPacket read = packet;
    read.length = sizeof(DriverPacket);
    if (DriverIOCtl(PNT_READPACKET, nullptr, 0, &read, sizeof read) == 0) {
        packet = read;
        return;
    }
    // A failed read must not replay the last motion or scroll command on
    // every poll; the buttons stay as they were, which gives no new event.
    packet.length = sizeof(DriverPacket);
    packet.scroll = 0;
    packet.vertical = 0;
    packet.horizontal = 0;
}

void SecondMouse::WritePacket()
{
    packet.length = sizeof(DriverPacket);
    DriverIOCtl(PNT_WRITEPACKET, &packet, sizeof packet, nullptr, 0);
}

ScrollTablePacket SecondMouse::BuildScrollTables()
{
    ScrollTablePacket t {};
    std::int32_t speed = g_settings.mouseScrollingSpeed;
    // Speed 2 with page keys on and tab keys off gives 1 + 2 = 3. Speed 4 leaves bit 0 clear, and
    // its rows are all zero.
    t.flags = static_cast<USHORT>(
        (speed != 4 ? 1 : 0) | (g_settings.mousePagekeys != 0 ? 2 : 0) | (g_settings.mouseTabkeys != 0 ? 4 : 0));
    // Speeds outside the eight rows send empty rows, as rows 4 to 7 are.
    if (speed >= 0 && speed < 8) {
        std::memcpy(t.rowA, SCROLL_TABLE_A[speed], 8);
        std::memcpy(t.rowB, SCROLL_TABLE_B[speed], 8);
    }
    return t;
}

// Builds the record from the current settings: touch picks the entries of tuning rows 1 to 3, pace
// those of rows 4 to 6. Offsets 13 to 15 stay zero.
ParameterPacket SecondMouse::BuildMotionParameters()
{
    ParameterPacket p {};
    p.length = sizeof(ParameterPacket);
    const Settings& s = g_settings;
    std::uint8_t source = s.effectiveSource();
    // b(n) is offset n of the record; bytes[] begins after the length.
    auto b = [&p](std::size_t offset) -> BYTE& { return p.bytes[offset - 2]; };
    b(2) = source == Settings::SourceDriverA || source == Settings::SourceDriverB ? 1 : 0;
    b(3) = static_cast<BYTE>(s.ptsOn);
    b(4) = static_cast<BYTE>(s.ptsLeft);
    b(5) = static_cast<BYTE>(s.ptsDrag);
    b(6) = static_cast<BYTE>(s.tuningValue(0, s.speedLevel()));
    b(7) = static_cast<BYTE>(s.tuningValue(1, s.touch));
    b(8) = static_cast<BYTE>(s.tuningValue(4, s.pace));
    b(9) = static_cast<BYTE>(s.tuningValue(2, s.touch));
    b(10) = s.ptsPR ? static_cast<BYTE>(s.tuningValue(3, s.touch)) : 0xFF;
    // With ptsPR off the byte is 0xFF instead of a tuning value.
    b(11) = static_cast<BYTE>(s.tuningValue(5, s.pace));
    b(12) = static_cast<BYTE>(s.tuningValue(6, s.pace));
    return p;
}

BYTE SecondMouse::ModeBits(std::uint8_t source)
{
    switch (source) {
    case Settings::SourceDriverA:
    case Settings::SourceDriver3:
        return DRIVER_MODE_A3;
    case Settings::SourceDriverB:
        return DRIVER_MODE_B;
    case Settings::SourceDriver2:
        return DRIVER_MODE_2;
    // The serial source and no source end here, so the driver is told to select no second device.
    default:
        return DRIVER_MODE_NONE;
    }
}

bool SecondMouse::SendScrollTables()
{
    if (hDriver == 0)
        return false;
    ScrollTablePacket t = BuildScrollTables();
    return DriverIOCtl(PNT_SCROLLTABLES, nullptr, 0, &t, sizeof t) == 0;
}

bool SecondMouse::SendMotionParameters()
{
    if (hDriver == 0)
        return false;
    ParameterPacket p = BuildMotionParameters();
    return DriverIOCtl(PNT_MOTIONPARAMS, nullptr, 0, &p, sizeof p) == 0;
}

bool SecondMouse::QueryDriverStatus()
{
    if (hDriver == 0)
        return false;
    DriverWord w { DRIVERWORD_STATUS, 0 };
    return DriverIOCtl(PNT_DRIVERWORD, nullptr, 0, &w, sizeof w) == 0;
}

bool SecondMouse::SetScrollMode(std::int32_t mode)
{
    if (hDriver == 0)
        return false;
    DriverWord w { DRIVERWORD_SCROLLMODE, static_cast<USHORT>(mode) };
    return DriverIOCtl(PNT_DRIVERWORD, nullptr, 0, &w, sizeof w) == 0;
}

bool SecondMouse::RegisterEventSem(HEV hev)
{
    if (hDriver == 0)
        return false;
    // The record is the semaphore handle itself, passed by address.
    return DriverIOCtl(PNT_REGISTERSEM, nullptr, 0, &hev, sizeof hev) == 0;
}

// With full false the mode bits are cleared, which detaches the second device. The result tells
// only whether the driver answered the status query; failures of the later steps are not reported.
bool SecondMouse::ApplySettings(bool full)
{
    if (!QueryDriverStatus())
        return false;
    SendScrollTables();
    BYTE mode = full ? ModeBits(g_settings.effectiveSource()) : DRIVER_MODE_NONE;
    // The read must come before the mode is composed, because the driver's own bit has to go back
    // unchanged: a mode of 0x05 switched to DRIVER_MODE_A3 becomes 0x01 | 0x02 = 0x03.
    ReadPacket();
    packet.mode = static_cast<BYTE>((packet.mode & DRIVER_MODE_DRIVERS_BIT) | mode);
    WritePacket();
    if (full || g_settings.stopRequested)
        SendMotionParameters();
    return true;
}
