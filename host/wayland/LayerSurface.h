// One surface of ours on the compositor's overlay layer (layer shell): on
// one output, anchored to its top left corner and placed by margins (which
// may be negative), of a fixed size; or, made with `covering`, over the
// whole output. Its events go to the event queue given, which the owner
// dispatches. Never unmapped by a null buffer: on sway a layer surface
// mapped anew after that gets no configure again; a fully transparent
// buffer hides it instead.
#pragma once

#include "Outputs.h"
#include "ShmBuffer.h"
#include "WaylandConnection.h"

struct zwlr_layer_surface_v1;

namespace hx::wayland {

class LayerSurface {
public:
    // Made; a covering one also committed, any other once placed (place()
    // and commit()). configured() once the compositor configured it.
    LayerSurface(
        const WaylandConnection& c, wl_event_queue* queue, const Output& output, bool covering, const char* role);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    wl_surface* surface() const { return m_surface; }
    const Output& output() const { return m_output; }
    // Dispatches the queue until the surface is configured; false at the
    // deadline or when it was closed.
    bool waitUntilConfigured(WaylandConnection::Clock::time_point deadline);
    bool configured() const { return m_width > 0 && m_height > 0; }
    bool closed() const { return m_closed; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // The top-left corner at the layout point, the size fixed; applied at
    // the next commit.
    void place(int x, int y, int width, int height);
    // Takes input (the whole surface) or lets it through (an empty region);
    // applied at the next commit.
    void takeInput(bool take);
    // Shows the buffer (damaging all of it) and commits.
    void show(ShmBuffer& buffer);
    void commit();

private:
    static void configure(void* data, zwlr_layer_surface_v1* s, std::uint32_t serial, std::uint32_t w, std::uint32_t h);
    static void closedEvent(void* data, zwlr_layer_surface_v1* s);

    const WaylandConnection& m_c;
    wl_event_queue* m_queue;
    Output m_output;
    wl_surface* m_surface;
    zwlr_layer_surface_v1* m_layer;
    int m_width = 0, m_height = 0;
    bool m_closed = false;
};

} // namespace hx::wayland
