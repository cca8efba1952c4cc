// The window family's part in putting the host together: the embedded
// desktop's ordinary pointer, for setOrdinaryPointer.
#pragma once

#include <halvix/host/OrdinaryPointer.h>

namespace hx {

OrdinaryPointer& desktopPointer();

} // namespace hx
