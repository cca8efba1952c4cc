// Where the ordinary pointer is when it is over no surface of ours: the
// compositor tells no client that, so for one round trip a transparent
// overlay surface that takes input covers each output, and the pointer's
// enter on it gives the position. A motion by nothing then gives the focus
// back to the window below (the compositor would otherwise drop the next
// wheel event). The window below sees a leave and an enter, so the display
// side probes rarely.
#pragma once

#include "LayerSurface.h"
#include "Outputs.h"
#include "PointerWatch.h"
#include "ShmBuffer.h"
#include "VirtualPointer.h"
#include "WaylandConnection.h"

#include <mutex>
#include <vector>

namespace hx::wayland {

class Probe {
public:
    Probe(const WaylandConnection& c, const Outputs& outputs, PointerWatch& pointer, VirtualPointer& device);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Learns the position (into the pointer watch); false when the
    // compositor did not tell within the limit. Not on the reader thread:
    // the enter is read there.
    bool run();

private:
    const WaylandConnection& m_c;
    const Outputs& m_outputs;
    PointerWatch& m_pointer;
    VirtualPointer& m_device;
    std::mutex m_lock;
    wl_event_queue* m_queue;
    // One transparent picture per output, kept from probe to probe.
    std::vector<ShmBuffer> m_clear;
};

} // namespace hx::wayland
