// What every COM port shares: the category 1 functions with their packets,
// the device control block and the read modes it selects. The line itself
// (a real port or the emulated mouse) is the subclass's.
#pragma once

#include <halvix/host/Device.h>

#include <cstdint>

namespace hx {

struct LineControl {
    BYTE dataBits = 8;
    BYTE parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
    BYTE stopBits = 0; // 0 one, 1 one and a half, 2 two
    BYTE sendBreak = 0;
};

class SerialPort : public Device {
public:
    APIRET read(void* buf, ULONG cb, ULONG* actual) override;
    APIRET write(const void* buf, ULONG cb, ULONG* actual) override;
    APIRET ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
        ULONG dataLenMax, ULONG* dataLen) override;

    // The wait of a wait-for-something read: the read time-out counts in
    // hundredths of a second from 0, which waits 10 ms.
    static int waitMs(unsigned readTimeout) { return (static_cast<int>(readTimeout) + 1) * 10; }

protected:
    // timeoutMs < 0: no-wait read, return what is there at once.
    virtual APIRET readLine(BYTE* buf, ULONG cb, ULONG* actual, int timeoutMs) = 0;
    virtual APIRET writeLine(const BYTE* buf, ULONG cb, ULONG* actual) = 0;
    virtual APIRET setBaud(unsigned baud) = 0;
    virtual APIRET setLine(const LineControl& line) = 0;
    // Signals (bit 0 DTR, bit 1 RTS) after the change: (old OR on) AND off.
    virtual APIRET setModem(BYTE on, BYTE off) = 0;
    virtual APIRET baud(unsigned* out) = 0;
    virtual APIRET line(LineControl* out) = 0;
    virtual APIRET modemOutput(BYTE* out) = 0;
    virtual BYTE lineStatus() { return 0x60; } // transmitter empty

private:
    APIRET setFunction(
        ULONG function, const BYTE* parm, ULONG parmLenMax, BYTE* data, ULONG dataLenMax, ULONG* dataLen);
    APIRET getFunction(ULONG function, BYTE* data, ULONG dataLenMax, ULONG* dataLen);
    APIRET setDcb(const BYTE* parm);

    unsigned m_writeTimeout = 200;
    unsigned m_readTimeout = 100;
    BYTE m_timeoutFlags = 0x04; // wait-for-something reads
};

} // namespace hx
