// Reads the screen's pixels: each output's part of the area captured by
// screencopy (capture_output_region, without the cursor) into a shared
// buffer, on an event queue of its own that the reading thread dispatches.
// Captures include our own overlay surfaces. One read at a time.
#pragma once

#include "Outputs.h"
#include "ShmBuffer.h"
#include "WaylandConnection.h"

#include <halvix/types.h>

#include <cstdint>
#include <mutex>

namespace hx::wayland {

class ScreenCopy {
public:
    ScreenCopy(const WaylandConnection& c, const Outputs& outputs);
    ~ScreenCopy();
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    // The host area's pixels, bottom row first, 0x00RRGGBB; what lies on no
    // output is black. False when a capture failed or the connection did.
    bool read(const RECTL& area, std::uint32_t* pixels);

    // What the compositor says of one capture.
    struct Frame;

private:
    // One output's part: layout rectangle `part` into the host rows.
    bool capture(const Output& output, const LayoutRect& part, const LayoutRect& whole, std::uint32_t* pixels);

    const WaylandConnection& m_c;
    const Outputs& m_outputs;
    std::mutex m_lock;
    wl_event_queue* m_queue;
    ShmBuffer m_buffer;
};

} // namespace hx::wayland
