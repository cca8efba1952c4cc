// The seam between the file calls and the host devices: the device family
// registers a factory for each device name ("MOUSE$", "COM1" ...) with the
// file calls; DosOpen of such a name asks the factory for a Device object,
// and DosRead, DosWrite, DosDevIOCtl and DosClose on its handle go to that
// object. The file calls know no device of their own.
#pragma once

#include <halvix/types.h>

#include <functional>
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

// Opens the device, or gives null with the return code in *rc.
using DeviceFactory = std::function<std::unique_ptr<Device>(APIRET* rc)>;

// Makes name (upper-case, without a trailing colon) a device name whose
// opens go to factory; an empty factory takes the name away again.
void registerDevice(const std::string& name, DeviceFactory factory);
// True when name (upper-cased, without a trailing colon) is registered.
bool isDeviceName(const std::string& name);
// Opens the device registered under name; null with the return code in
// *rc (ERROR_FILE_NOT_FOUND for a name that is not registered). The host's
// devices open alike whatever the open mode and flags are.
std::unique_ptr<Device> openDevice(const std::string& name, ULONG openMode, ULONG openFlags, APIRET* rc);

} // namespace hx
