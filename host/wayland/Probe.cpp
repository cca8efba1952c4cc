/*
 * Covers the outputs with transparent layer surfaces and waits until the reader thread reports an
 * enter on one of them through the shared PointerWatch. The covers' own events are handled on
 * m_queue while the enter arrives elsewhere, so the two are joined only by the enters() count and
 * one common deadline. Runs are serialized by m_lock and leave no cover registered behind.
 */
#include "Probe.h"

#include <memory>

namespace hx::wayland {

namespace {

// A probe is answered within a few milliseconds; a compositor that says
// nothing within this leaves the last known position standing.
constexpr auto kProbeLimit = std::chrono::milliseconds(250);

} // namespace

Probe::Probe(const WaylandConnection& c, const Outputs& outputs, PointerWatch& pointer, VirtualPointer& device)
    : m_c(c)
    , m_outputs(outputs)
    , m_pointer(pointer)
    , m_device(device)
    , m_queue(wl_display_create_queue(c.get()))
    , m_clear(outputs.all().size())
{
}

Probe::~Probe()
{
    m_clear.clear();
    wl_event_queue_destroy(m_queue);
}

bool Probe::run()
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto deadline = WaylandConnection::Clock::now() + kProbeLimit;
    // Counted before a cover is shown, so an enter that comes before the wait begins still ends
    // it.
    unsigned since = m_pointer.enters();
    std::vector<std::unique_ptr<LayerSurface>> covers;
    for (const Output& o : m_outputs.all())
        covers.push_back(std::make_unique<LayerSurface>(m_c, m_queue, o, true, "halvix-probe"));
    bool shown = true;
    for (std::size_t i = 0; i < covers.size(); ++i) {
        LayerSurface& cover = *covers[i];
        if (!cover.waitUntilConfigured(deadline)) {
            shown = false;
            break;
        }
        ShmBuffer& clear = m_clear[i];
        wl_display_dispatch_queue_pending(m_c.get(), m_queue);
        if (clear.busy() || !clear.fits(cover.width(), cover.height(), WL_SHM_FORMAT_ARGB8888, cover.width() * 4))
            if (!clear.make(m_c.globals().shm, m_queue, cover.width(), cover.height(), WL_SHM_FORMAT_ARGB8888)) {
                shown = false;
                break;
            }
        // Registered before it is shown: the enter may be read on the other thread at once.
        m_pointer.watch(cover.surface(), 0, cover.output().x, cover.output().y);
        cover.show(clear);
    }
    bool entered = shown && m_pointer.waitForEnter(since, deadline);
    // The watch is keyed by surface pointers, so the entries go before the surfaces they name.
    for (auto& cover : covers)
        m_pointer.forget(cover->surface());
    covers.clear();
    m_device.nudge();
    return entered;
}

} // namespace hx::wayland
