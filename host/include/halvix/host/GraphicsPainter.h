// The graphics family's part in putting the host together: the painter of
// the window system's own classes, for setWindowPainter.
#pragma once

#include <halvix/host/WindowPainter.h>

namespace hx {

WindowPainter& graphicsPainter();

} // namespace hx
