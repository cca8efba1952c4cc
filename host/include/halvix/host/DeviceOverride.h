// Puts a device object of the caller's in place of a host device name, so
// that tests can stand an emulated device (a mouse that answers 0xFF before
// "M", a port that never answers) behind "COM1" or "MOUSE$". While an
// override is set, DosOpen of that name opens the override's object instead
// of the registered device's.
#pragma once

#include <halvix/host/Device.h>

#include <string>

namespace hx {

// An empty factory removes the override.
void setDeviceOverride(const std::string& name, DeviceFactory factory);

} // namespace hx
