/*
 * Asks the compositor for each output's logical rectangle, keeps the outputs that got one and
 * computes the box around them. read() does this in one round trip on a queue of its own, with the
 * listener callbacks filling the Output entries. outputAt() then searches the entries that are
 * left, so it needs a read() that succeeded.
 */
#include "Outputs.h"

#include <wlprotocols/xdg-output.h>

#include <algorithm>
#include <climits>

namespace hx::wayland {

namespace {

void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    auto& o = *static_cast<Output*>(data);
    o.x = x;
    o.y = y;
}
void logicalSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h)
{
    auto& o = *static_cast<Output*>(data);
    o.width = w;
    o.height = h;
    // An output without a positive size has no place; read() leaves it out of the box and drops
    // it.
    o.placed = w > 0 && h > 0;
}
void done(void*, zxdg_output_v1*)
{
}
void name(void* data, zxdg_output_v1*, const char* text)
{
    static_cast<Output*>(data)->name = text;
}
void description(void*, zxdg_output_v1*, const char*)
{
}
const zxdg_output_v1_listener kListener { logicalPosition, logicalSize, done, name, description };

} // namespace

bool Outputs::read(const WaylandConnection& c, std::string& why)
{
    const Globals& g = c.globals();
    // Sized once, before any listener is added: each listener holds the address of its entry, so
    // the vector must not grow until the proxies are destroyed.
    m_outputs.resize(g.outputs.size());
    wl_event_queue* queue = wl_display_create_queue(c.get());
    {
        QueuedProxy manager(g.outputManager, queue);
        for (std::size_t i = 0; i < g.outputs.size(); ++i) {
            Output& o = m_outputs[i];
            o.output = g.outputs[i].second;
            o.xdg = zxdg_output_manager_v1_get_xdg_output(manager.as<zxdg_output_manager_v1>(), o.output);
            zxdg_output_v1_add_listener(o.xdg, &kListener, &o);
        }
    }
    bool answered = c.roundTrip(queue);
    // The layout is read once: a later change of it is not followed.
    for (Output& o : m_outputs) {
        // Done before the answer is checked, so a failed read frees the proxies too, and before
        // the queue they belong to is destroyed.
        zxdg_output_v1_destroy(o.xdg);
        o.xdg = nullptr;
    }
    wl_event_queue_destroy(queue);
    if (!answered) {
        why = c.failure().empty() ? "the compositor does not answer" : c.failure();
        return false;
    }
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const Output& o : m_outputs) {
        if (!o.placed)
            continue;
        left = std::min(left, o.x);
        top = std::min(top, o.y);
        right = std::max(right, o.x + o.width);
        bottom = std::max(bottom, o.y + o.height);
    }
    // With no placed output the limits keep their starting values, and left is still INT_MAX.
    if (left > right) {
        why = "no output has a place in the layout";
        return false;
    }
    std::erase_if(m_outputs, [](const Output& o) { return !o.placed; });
    m_layout = Layout { left, top, right - left, bottom - top };
    return true;
}

// Compares squared distances to each rectangle, zero meaning inside; on a tie the earlier output
// wins.
const Output& Outputs::outputAt(int x, int y) const
{
    const Output* best = &m_outputs.front();
    long bestDistance = LONG_MAX;
    for (const Output& o : m_outputs) {
        // The right edge is exclusive: for x 0 and width 1920, point 1919 is inside and point 1920
        // is at distance 1.
        long dx = x < o.x ? o.x - x : x >= o.x + o.width ? x - (o.x + o.width - 1) : 0;
        long dy = y < o.y ? o.y - y : y >= o.y + o.height ? y - (o.y + o.height - 1) : 0;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = &o;
        }
    }
    return *best;
}

} // namespace hx::wayland
