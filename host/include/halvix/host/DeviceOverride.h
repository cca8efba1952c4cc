// Puts a device object of the caller's in place of a host device name, so
// that tests can stand an emulated device (a mouse that answers 0xFF before
// "M", a port that never answers) behind "COM1" or "MOUSE$". While an
// override is set, DosOpen of that name opens the factory's object.
#pragma once

#include <halvix/host/Device.h>

#include <functional>
#include <memory>
#include <string>

namespace hx {

using DeviceFactory = std::function<std::unique_ptr<Device>(APIRET* rc)>;

// An empty factory removes the override.
void setDeviceOverride(const std::string& name, DeviceFactory factory);

} // namespace hx
