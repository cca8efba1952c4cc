#include "MouseDevice.h"

#include <halvix/devices.h>
#include <halvix/kernel.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/OrdinaryPointer.h>
#include <halvix/host/Trace.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace hx {

namespace {

constexpr const char* SettingsChangedSemaphore = "\\SEM32\\PELVOR\\MAIN";
constexpr USHORT STATUS_SUBCODE = 4;
constexpr USHORT SCROLLMODE_SUBCODE = 5;
// Status word: the second device is served.
constexpr USHORT STATUS_SECOND_DEVICE = 0x0001;

std::string hexBytes(const BYTE* bytes, std::size_t n)
{
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

USHORT getU16(const BYTE* p)
{
    return static_cast<USHORT>(p[0] | (p[1] << 8));
}
void putU16(BYTE* p, unsigned v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

bool room(const void* p, ULONG have, ULONG need)
{
    return p != nullptr && have >= need;
}

} // namespace

MouseDevice::MouseDevice(MouseDriver& driver, std::unique_ptr<PointerSource> source)
    : m_driver(driver)
    , m_source(std::move(source))
{
    trace("mouse", "open %d", m_source->usable() ? 1 : 0);
    // The driver owns the semaphore through which whoever changes the
    // settings tells the server; it exists while the driver is open, so
    // that the server can open it by name and `halvix sem post` can post it.
    APIRET rc = DosCreateEventSem(SettingsChangedSemaphore, &m_settingsChanged, DC_SEM_SHARED, FALSE);
    if (rc == ERROR_DUPLICATE_NAME)
        rc = DosOpenEventSem(SettingsChangedSemaphore, &m_settingsChanged);
    if (rc != NO_ERROR)
        m_settingsChanged = 0;
}

MouseDevice::~MouseDevice() = default;

APIRET MouseDevice::read(void*, ULONG, ULONG* actual)
{
    if (actual)
        *actual = 0;
    return ERROR_INVALID_FUNCTION;
}

APIRET MouseDevice::write(const void*, ULONG, ULONG* actual)
{
    if (actual)
        *actual = 0;
    return ERROR_INVALID_FUNCTION;
}

APIRET MouseDevice::close()
{
    trace("mouse", "close");
    m_source.reset();
    if (m_settingsChanged) {
        DosCloseEventSem(m_settingsChanged);
        m_settingsChanged = 0;
    }
    return 0;
}

void MouseDevice::pumpSource()
{
    if (!m_source)
        return;
    MouseDriverSnapshot s = m_driver.snapshot();
    m_source->pump(m_driver, (s.mode & 0x0E) != 0, s.scrollMode != 0);
}

void MouseDevice::moveOrdinaryPointer(int dx, int dy)
{
    if ((dx == 0 && dy == 0) || !m_source || !m_source->drivesOrdinaryPointer())
        return;
    // Device counts grow downward, the desktop's upward.
    if (OrdinaryPointer* pointer = ordinaryPointer())
        pointer->moveBy(dx, -dy);
}

APIRET MouseDevice::readPacket(BYTE* data, ULONG* dataLen)
{
    pumpSource();
    MouseDriverTake t = m_driver.take();
    moveOrdinaryPointer(t.ordinaryDx, t.ordinaryDy);
    std::memset(data, 0, 16);
    putU16(data, 16);
    data[2] = static_cast<BYTE>((t.mode & 0x0E) | (m_source && m_source->usable() ? 1 : 0));
    data[3] = t.scroll;
    data[5] = t.buttons;
    putU16(data + 8, static_cast<USHORT>(t.dy));
    putU16(data + 10, static_cast<USHORT>(t.dx));
    if (dataLen)
        *dataLen = 16;
    if (t.dx || t.dy || t.buttons || t.scroll)
        trace("mouse", "read %d %d 0x%02x %u", t.dx, t.dy, t.buttons, t.scroll);
    return 0;
}

APIRET MouseDevice::writePacket(const BYTE* parm, ULONG* parmLen)
{
    m_driver.setMode(parm[2], parm);
    if (parmLen)
        *parmLen = 16;
    trace("mouse", "mode 0x%02x packet %s", parm[2] & 0x0E, hexBytes(parm, 16).c_str());
    if (m_source)
        m_source->modeChanged((parm[2] & 0x0E) != 0);
    return 0;
}

APIRET MouseDevice::driverWord(BYTE* data, ULONG* dataLen)
{
    USHORT sub = getU16(data);
    USHORT value = getU16(data + 2);
    if (dataLen)
        *dataLen = 4;
    switch (sub) {
    case STATUS_SUBCODE:
        if (!m_source || !m_source->usable()) {
            trace("mouse", "status failed");
            return ERROR_GEN_FAILURE;
        }
        putU16(data + 2, STATUS_SECOND_DEVICE);
        return 0;
    case SCROLLMODE_SUBCODE:
        // The driver keeps a byte; a larger value must still mean "on".
        m_driver.setScrollMode(static_cast<std::uint8_t>(std::min<USHORT>(value, 0xFF)));
        trace("mouse", "scrollmode %u", value);
        return 0;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

APIRET MouseDevice::ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
    ULONG dataLenMax, ULONG* dataLen)
{
    if (category != IOCTL_POINTINGDEVICE)
        return ERROR_INVALID_FUNCTION;
    auto* p = static_cast<BYTE*>(parm);
    auto* d = static_cast<BYTE*>(data);
    switch (function) {
    case PNT_READPACKET:
        return room(d, dataLenMax, 16) ? readPacket(d, dataLen) : ERROR_INVALID_PARAMETER;
    case PNT_WRITEPACKET:
        return room(p, parmLenMax, 16) ? writePacket(p, parmLen) : ERROR_INVALID_PARAMETER;
    case PNT_SCROLLTABLES:
        if (!room(d, dataLenMax, 18))
            return ERROR_INVALID_PARAMETER;
        m_driver.setTables(d);
        trace("mouse", "tables %s", hexBytes(d, 18).c_str());
        return 0;
    case PNT_MOTIONPARAMS:
        if (!room(d, dataLenMax, 16))
            return ERROR_INVALID_PARAMETER;
        m_driver.setParams(d);
        trace("mouse", "params %s", hexBytes(d, 16).c_str());
        return 0;
    case PNT_DRIVERWORD:
        return room(d, dataLenMax, 4) ? driverWord(d, dataLen) : ERROR_INVALID_PARAMETER;
    case PNT_REGISTERSEM: {
        if (!room(d, dataLenMax, 4))
            return ERROR_INVALID_PARAMETER;
        std::uint32_t hev = 0;
        std::memcpy(&hev, d, 4);
        m_driver.setSemaphore(hev, static_cast<std::int32_t>(::getpid()));
        trace("mouse", "semaphore 0x%08x", hev);
        return 0;
    }
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace hx
