// The seam between the file calls and the host devices: DosOpen of a device
// name ("MOUSE$", "COM1" ...) asks the registered factory for a Device
// object, and DosRead, DosWrite, DosDevIOCtl and DosClose on its handle go
// to that object.
#pragma once

#include <halvix/types.h>

#include <memory>
#include <string>

namespace hx {

class Device {
public:
    virtual ~Device() = default;
    virtual APIRET read(void* buf, ULONG cb, ULONG* actual) = 0;
    virtual APIRET write(const void* buf, ULONG cb, ULONG* actual) = 0;
    virtual APIRET ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
        ULONG dataLenMax, ULONG* dataLen)
        = 0;
    // Called once, when the handle is closed.
    virtual APIRET close() { return 0; }
};

// Implemented by the device family: true when name (upper-cased, without a
// trailing colon) is a device name ("MOUSE$", "COM1" to "COM9").
bool isDeviceName(const std::string& name);
// Opens the device; null with the return code in *rc when it cannot be opened.
std::unique_ptr<Device> openDevice(const std::string& name, ULONG openMode, ULONG openFlags, APIRET* rc);

} // namespace hx
