// One handle of "MOUSE$": the category 7 functions of the second device on
// top of the shared driver state.
#pragma once

#include "PointerSource.h"

#include <halvix/host/Device.h>

#include <halvix/host/MouseDriver.h>

#include <array>
#include <memory>
#include <mutex>

namespace hx {

class MouseDevice : public Device {
public:
    MouseDevice(MouseDriver& driver, std::unique_ptr<PointerSource> source);
    ~MouseDevice() override;

    APIRET read(void* buf, ULONG cb, ULONG* actual) override;
    APIRET write(const void* buf, ULONG cb, ULONG* actual) override;
    APIRET ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
        ULONG dataLenMax, ULONG* dataLen) override;
    APIRET close() override;

    // [Devices] ReadWait: how long a read with nothing to report waits for
    // news, in milliseconds, 0 to 200.
    static int readWaitSetting();
    // The server's mode cleared and the device given back to the system:
    // the end of the process does this for every open handle.
    void giveBack();

private:
    MouseDriverTake takeEvents();
    bool newsIn(const MouseDriverTake& t) const;
    APIRET readPacket(BYTE* data, ULONG* dataLen);
    APIRET writePacket(const BYTE* parm, ULONG* parmLen);
    APIRET driverWord(BYTE* data, ULONG* dataLen);
    void moveOrdinaryPointer(int dx, int dy);
    void pumpSource();

    MouseDriver& m_driver;
    std::unique_ptr<PointerSource> m_source;
    // The semaphore registered on this handle (0x79): a post ends a wait.
    HEV m_registered = 0;
    const int m_readWaitMs;
    std::uint8_t m_lastButtons = 0;
    std::uint8_t m_lastMode = 0;
    std::array<BYTE, 16> m_lastWritten {};
    // Guards the source: the reader thread pumps it while the server thread
    // writes a mode and the end of the process gives the device back.
    std::mutex m_sourceLock;
};

} // namespace hx
