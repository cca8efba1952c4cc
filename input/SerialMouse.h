// A two-button serial mouse of the 'M' type on a COM port: options, finding
// and opening the port, line set-up and identification, byte reads with a
// time-out (SerialMouse.cpp), and the packet decoding with its event bits
// (SerialMouseTrack.cpp).
#pragma once

#include <halvix/types.h>

#include <cstdint>

class SerialMouse {
public:
    explicit SerialMouse(const char* const* argv);
    virtual ~SerialMouse();
    SerialMouse(const SerialMouse&) = delete;
    SerialMouse& operator=(const SerialMouse&) = delete;

    bool DetectPort();
    int OpenPort(int n);
    BYTE Init();
    APIRET SetDCBInfo(SHORT timeout);
    int ReadByte(BYTE* out, SHORT timeout);
    void DumpStatus();
    void ClosePort();
    bool PortOk() const { return portStatus == 0; }

    int Track();
    void UpdateState();
    virtual int Perform();

    // The clock of UpdateState, milliseconds since the process started;
    // tests put their own in. Null restores the standard clock.
    using Clock = std::uint32_t (*)();
    static void setClock(Clock clock);
    // Forgets the class-wide read buffer and button history (tests).
    static void resetClassState();

    char portName[5] = {};
    HFILE hCom = 0;
    std::int32_t portStatus = -1;
    std::int32_t probing = 0;
    std::int32_t quiet = 0;
    std::int32_t doubleClickTime = 500;
    std::int32_t readTimeout = -2;
    std::int32_t comPort = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t third = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint32_t state = 0;
    std::int32_t debugLevel = 0;

protected:
    APIRET AsyncIOCtl(ULONG function, void* parm, ULONG parmLen, void* data, ULONG dataLen);

private:
    static void resetReadBuffer();
    void ParseOption(const char* arg);
    void SetModem(BYTE on, BYTE off, int step);
    void DecodePacket(const BYTE packet[3]);
    bool ConsoleKey(class ConsoleKeys& keys);
    void UpdateButton(int i, std::int32_t down, std::uint32_t now);
};
