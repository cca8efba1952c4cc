/*
 * Turns the device calls on a COM port into operations on a line that the subclass supplies. Reads
 * and writes check the buffer and pass on, while ioctl sends function numbers from 0x60 up to the
 * queries and lower ones to the settings. Both pack and unpack their packets byte by byte. The
 * time-outs and flags from the device control block are kept here, and the flags decide whether
 * the next read waits at all.
 */
#include "SerialPort.h"

#include <halvix/devices.h>

#include <cstring>

namespace hx {

namespace {

constexpr BYTE READ_MODE_MASK = 0x06;
constexpr BYTE READ_NOWAIT = 0x06;

unsigned u16(const BYTE* p)
{
    // Packets hold words low byte first, at any alignment: 0x80, 0x25 reads as 0x2580, or 9600.
    return static_cast<unsigned>(p[0] | (p[1] << 8));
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

APIRET SerialPort::read(void* buf, ULONG cb, ULONG* actual)
{
    if (actual)
        *actual = 0;
    if (!buf && cb)
        return ERROR_INVALID_PARAMETER;
    ULONG got = 0;
    // Both mode bits must be set for a no-wait read. The initial flags of 0x04 give 0x04 under the
    // mask, so a read then waits up to (100 + 1) * 10 = 1010 ms.
    bool noWait = (m_timeoutFlags & READ_MODE_MASK) == READ_NOWAIT;
    APIRET rc = readLine(static_cast<BYTE*>(buf), cb, &got, noWait ? -1 : waitMs(m_readTimeout));
    // The count is passed on even beside an error code from the line.
    if (actual)
        *actual = got;
    return rc;
}

APIRET SerialPort::write(const void* buf, ULONG cb, ULONG* actual)
{
    if (actual)
        *actual = 0;
    if (!buf && cb)
        return ERROR_INVALID_PARAMETER;
    ULONG done = 0;
    APIRET rc = writeLine(static_cast<const BYTE*>(buf), cb, &done);
    if (actual)
        *actual = done;
    return rc;
}

APIRET SerialPort::setDcb(const BYTE* parm)
{
    // Reads as far as byte 6; setFunction has already made sure that 11 bytes are there.
    m_writeTimeout = u16(parm);
    m_readTimeout = u16(parm + 2);
    m_timeoutFlags = parm[6];
    return 0;
}

APIRET SerialPort::setFunction(
    ULONG function, const BYTE* parm, ULONG parmLenMax, BYTE* data, ULONG dataLenMax, ULONG* dataLen)
{
    switch (function) {
    case ASYNC_SETBAUDRATE:
        return room(parm, parmLenMax, 2) ? setBaud(u16(parm)) : ERROR_INVALID_PARAMETER;
    case ASYNC_SETLINECTRL: {
        if (!room(parm, parmLenMax, 3))
            return ERROR_INVALID_PARAMETER;
        // The fourth byte is optional, and a packet of three means that no break is sent.
        LineControl l { parm[0], parm[1], parm[2], parmLenMax >= 4 ? parm[3] : BYTE(0) };
        return setLine(l);
    }
    case ASYNC_SETMODEMCTRL: {
        if (!room(parm, parmLenMax, 2))
            return ERROR_INVALID_PARAMETER;
        APIRET rc = setModem(parm[0], parm[1]);
        // The result word is optional too: without room for two bytes the signals are still
        // changed and the call succeeds, with dataLen left as it was.
        if (rc == 0 && room(data, dataLenMax, 2)) {
            putU16(data, 0);
            if (dataLen)
                *dataLen = 2;
        }
        return rc;
    }
    case ASYNC_SETDCBINFO:
        return room(parm, parmLenMax, 11) ? setDcb(parm) : ERROR_INVALID_PARAMETER;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

APIRET SerialPort::getFunction(ULONG function, BYTE* data, ULONG dataLenMax, ULONG* dataLen)
{
    // The smallest buffer each function needs, checked once here so that the cases below can write
    // without a check of their own. A buffer too small is therefore reported before an unknown
    // function is.
    ULONG need = function == ASYNC_GETLINECTRL                            ? 4
        : function == ASYNC_GETBAUDRATE || function == ASYNC_GETCOMMEVENT ? 2
                                                                          : 1;
    if (!room(data, dataLenMax, need))
        return ERROR_INVALID_PARAMETER;
    APIRET rc = 0;
    switch (function) {
    case ASYNC_GETBAUDRATE: {
        unsigned b = 0;
        rc = baud(&b);
        // The packet is filled even when the line reports an error, which is why b starts at 0.
        putU16(data, b);
        break;
    }
    case ASYNC_GETLINECTRL: {
        LineControl l;
        rc = line(&l);
        data[0] = l.dataBits;
        data[1] = l.parity;
        data[2] = l.stopBits;
        data[3] = l.sendBreak;
        break;
    }
    case ASYNC_GETCOMMSTATUS:
        data[0] = 0;
        break;
    case ASYNC_GETLINESTATUS:
        data[0] = lineStatus();
        break;
    case ASYNC_GETMODEMOUTPUT:
        rc = modemOutput(data);
        break;
    case ASYNC_GETCOMMERROR:
        // The error word is cleared by reading it; this host keeps none.
        std::memset(data, 0, dataLenMax >= 2 ? 2 : 1);
        // The check above asked for one byte only, so the length is raised here to what was really
        // written.
        need = dataLenMax >= 2 ? 2 : 1;
        break;
    case ASYNC_GETCOMMEVENT:
        putU16(data, 0);
        break;
    default:
        return ERROR_INVALID_FUNCTION;
    }
    if (dataLen)
        *dataLen = need;
    return rc;
}

APIRET SerialPort::ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
    ULONG dataLenMax, ULONG* dataLen)
{
    (void)parmLen;
    if (category != IOCTL_ASYNC)
        return ERROR_INVALID_FUNCTION;
    if (function >= 0x60)
        return getFunction(function, static_cast<BYTE*>(data), dataLenMax, dataLen);
    return setFunction(
        function, static_cast<const BYTE*>(parm), parmLenMax, static_cast<BYTE*>(data), dataLenMax, dataLen);
}

} // namespace hx
