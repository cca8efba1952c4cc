/*
 * Takes one layer surface through its protocol steps. The constructor creates it and sets its
 * anchors; place() and takeInput() only change pending state, which a commit makes current. The
 * configure and close events write the size and the closed flag that waitUntilConfigured() tests
 * while it dispatches the queue. A surface that is not covering needs place(), commit() and that
 * wait before show() may attach a buffer.
 */
#include "LayerSurface.h"

#include <wlprotocols/layer-shell.h>

namespace hx::wayland {

LayerSurface::LayerSurface(
    const WaylandConnection& c, wl_event_queue* queue, const Output& output, bool covering, const char* role)
    : m_c(c)
    , m_queue(queue)
    , m_output(output)
{
    const Globals& g = c.globals();
    {
        // A new proxy inherits the queue of the proxy that made it, so no event of the surface can
        // land on another queue before the listener is set.
        QueuedProxy compositor(g.compositor, queue);
        m_surface = wl_compositor_create_surface(compositor.as<wl_compositor>());
        QueuedProxy shell(g.layerShell, queue);
        m_layer = zwlr_layer_shell_v1_get_layer_surface(
            shell.as<zwlr_layer_shell_v1>(), m_surface, output.output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, role);
    }
    static const zwlr_layer_surface_v1_listener listener { &LayerSurface::configure, &LayerSurface::closedEvent };
    zwlr_layer_surface_v1_add_listener(m_layer, &listener, this);
    std::uint32_t anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
    // Anchored to all four edges, the surface may leave its size to the compositor and be
    // committed at once. With top and left alone, a commit before place() would be a protocol
    // error, as the size is still zero.
    if (covering)
        anchor |= ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    zwlr_layer_surface_v1_set_anchor(m_layer, anchor);
    // Placed against the output's edges, whatever panels reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (covering)
        commit();
}

LayerSurface::~LayerSurface()
{
    zwlr_layer_surface_v1_destroy(m_layer);
    wl_surface_destroy(m_surface);
    m_c.flush();
}

void LayerSurface::configure(
    void* data, zwlr_layer_surface_v1* s, std::uint32_t serial, std::uint32_t w, std::uint32_t h)
{
    auto& self = *static_cast<LayerSurface*>(data);
    // The ack must precede the commit that answers this configure.
    zwlr_layer_surface_v1_ack_configure(s, serial);
    self.m_width = int(w);
    self.m_height = int(h);
}

void LayerSurface::closedEvent(void* data, zwlr_layer_surface_v1*)
{
    static_cast<LayerSurface*>(data)->m_closed = true;
}

bool LayerSurface::waitUntilConfigured(WaylandConnection::Clock::time_point deadline)
{
    // A close ends the wait too, so the flag is tested again to report it as false.
    return m_c.dispatch(
               m_queue, [&] { return configured() || m_closed; }, deadline)
        && !m_closed;
}

void LayerSurface::place(int x, int y, int width, int height)
{
    zwlr_layer_surface_v1_set_size(m_layer, std::uint32_t(width), std::uint32_t(height));
    // Margins run top, right, bottom, left, from the output's own corner: layout x 2000 on an
    // output at x 1920 gives a left margin of 80.
    zwlr_layer_surface_v1_set_margin(m_layer, y - m_output.y, 0, 0, x - m_output.x);
}

void LayerSurface::takeInput(bool take)
{
    if (take) {
        wl_surface_set_input_region(m_surface, nullptr);
        return;
    }
    // The compositor copies the region, so it can be destroyed right after the request.
    wl_region* empty = wl_compositor_create_region(m_c.globals().compositor);
    wl_surface_set_input_region(m_surface, empty);
    wl_region_destroy(empty);
}

void LayerSurface::show(ShmBuffer& buffer)
{
    wl_surface_attach(m_surface, buffer.get(), 0, 0);
    wl_surface_damage_buffer(m_surface, 0, 0, buffer.width(), buffer.height());
    buffer.attached();
    commit();
}

void LayerSurface::commit()
{
    wl_surface_commit(m_surface);
    m_c.flush();
}

} // namespace hx::wayland
