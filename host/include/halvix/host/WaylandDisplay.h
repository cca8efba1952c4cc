// The display side on the Wayland compositor that WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR name (the Wayland backend, registered as "wayland"; see
// DisplaySide.h). Null with a one-line reason, naming the display, when the
// compositor cannot be reached or lacks a protocol the backend needs.
#pragma once

#include <halvix/host/DisplaySide.h>

#include <memory>
#include <string>

namespace hx {

std::unique_ptr<DisplaySide> openWaylandDisplay(std::string& error);

} // namespace hx
