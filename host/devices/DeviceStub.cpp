// Placeholder until the device family lands: no names are devices.
#include <halvix/host/Device.h>

namespace hx {

bool isDeviceName(const std::string&) { return false; }

std::unique_ptr<Device> openDevice(const std::string&, ULONG, ULONG, APIRET* rc)
{
    if (rc)
        *rc = 2;
    return nullptr;
}

} // namespace hx
