// The display side on the X server that DISPLAY names (the X11 backend,
// registered as "x11"; see DisplaySide.h). Null with a one-line reason,
// naming the display, when the server cannot be reached or used.
#pragma once

#include <halvix/host/DisplaySide.h>

#include <memory>
#include <string>

namespace hx {

std::unique_ptr<DisplaySide> openX11Display(std::string& error);

} // namespace hx
