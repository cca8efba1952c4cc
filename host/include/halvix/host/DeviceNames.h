// The device family's part in putting the host together: it registers its
// device names ("MOUSE$", "COM1" to "COM9") with the file calls.
#pragma once

namespace hx {

void registerDeviceNames();

} // namespace hx
