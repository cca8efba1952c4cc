// sway's views as its GET_TREE reply describes them, in the order they are
// stacked on the screen: fullscreen views above all, then the floating ones
// from top to bottom (each workspace lists its floating_nodes bottom to
// top), then the tiled ones, which never overlap.
#pragma once

#include "JsonValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hx::wayland {

struct SwayView {
    // sway's container id, as `[con_id=N]` names it.
    std::int64_t id = 0;
    // The outer frame in layout coordinates (origin top left): the view's
    // rect with its title bar above it. `move absolute position X Y` puts
    // this frame's top left corner at X Y.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // "wayland:" + app_id, or for an XWayland view "x11:" + its X class
    // (as the X11 side names windows, so one rule fits both); "window" where
    // the client gave none.
    std::string className;
    std::int64_t pid = 0;
    // A floating container of its own: the only kind sway moves to an
    // absolute position.
    bool floating = false;
    bool fullscreen = false;
    // On a workspace shown now.
    bool visible = false;

    bool operator==(const SwayView&) const = default;
};

class SwayTree {
public:
    // Every view of the tree (the scratchpad's left out), topmost first;
    // nothing when the reply is no tree.
    static std::optional<std::vector<SwayView>> views(const JsonValue& root);
};

} // namespace hx::wayland
