// The compositor's outputs and their places in its layout (xdg-output's
// logical position and size), which together form the host's one screen:
// the outputs' bounding box, origin bottom left, y upward, as on every
// display. Read once at start on the opening thread (a later change of the
// layout is not followed); the layout coordinates are the compositor's
// (origin top left, y downward).
#pragma once

#include "WaylandConnection.h"
#include "WaylandWindows.h"

#include <halvix/types.h>

#include <string>
#include <vector>

struct zxdg_output_v1;

namespace hx::wayland {

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr; // while the place is read
    // The logical rectangle in the layout.
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;
    bool placed = false;
};

// A rectangle in layout coordinates (x, y: its top-left corner).
struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class Outputs {
public:
    // Reads every output's place; false when the compositor does not say.
    bool read(const WaylandConnection& c, std::string& why);

    const std::vector<Output>& all() const { return m_outputs; }
    const Layout& layout() const { return m_layout; }
    SIZEL screenSize() const { return SIZEL { m_layout.width, m_layout.height }; }

    // A host point as a layout point, and back.
    void toLayout(POINTL host, int* x, int* y) const
    {
        *x = m_layout.x + host.x;
        *y = m_layout.y + m_layout.height - 1 - host.y;
    }
    POINTL toHost(int x, int y) const { return POINTL { x - m_layout.x, m_layout.y + m_layout.height - 1 - y }; }
    // A host rectangle as a layout one.
    LayoutRect toLayout(const RECTL& host) const
    {
        return LayoutRect { m_layout.x + host.xLeft, m_layout.y + m_layout.height - host.yTop, host.xRight - host.xLeft,
            host.yTop - host.yBottom };
    }
    // The output holding the layout point, else the nearest one.
    const Output& outputAt(int x, int y) const;

private:
    std::vector<Output> m_outputs;
    Layout m_layout;
};

} // namespace hx::wayland
