// One handle of "MOUSE$": the category 7 functions of the second device on
// top of the shared driver state.
#pragma once

#include "PointerSource.h"

#include <halvix/host/Device.h>

#include <memory>

namespace hx {

class MouseDriver;

class MouseDevice : public Device {
public:
    MouseDevice(MouseDriver& driver, std::unique_ptr<PointerSource> source);
    ~MouseDevice() override;

    APIRET read(void* buf, ULONG cb, ULONG* actual) override;
    APIRET write(const void* buf, ULONG cb, ULONG* actual) override;
    APIRET ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
        ULONG dataLenMax, ULONG* dataLen) override;
    APIRET close() override;

private:
    APIRET readPacket(BYTE* data, ULONG* dataLen);
    APIRET writePacket(const BYTE* parm, ULONG* parmLen);
    APIRET driverWord(BYTE* data, ULONG* dataLen);
    void moveOrdinaryPointer(int dx, int dy);
    void pumpSource();

    MouseDriver& m_driver;
    std::unique_ptr<PointerSource> m_source;
    // The driver's settings-changed semaphore, kept while the driver is open.
    HEV m_settingsChanged = 0;
};

} // namespace hx
