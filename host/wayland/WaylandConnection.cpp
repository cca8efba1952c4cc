/*
 * Connects to the compositor, binds its globals and runs the event wait that the other calls build
 * on. open() asks for the registry and dispatches until a sync callback fires; by then global()
 * has filled m_globals, which is checked for gaps before the connection is handed out. dispatch()
 * reads the socket in libwayland's prepare, poll, read order, so several threads can each wait on
 * a queue of their own. roundTrip() is a sync on a given queue waited for through dispatch(), and
 * failure() puts the display's error into words after a wait returned false.
 */
#include "WaylandConnection.h"

#include <wlprotocols/layer-shell.h>
#include <wlprotocols/screencopy.h>
#include <wlprotocols/virtual-pointer.h>
#include <wlprotocols/xdg-output.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <poll.h>

namespace hx::wayland {

namespace {

// The versions the backend is written for; an older compositor's lower
// version is taken where the requests used exist in it.
constexpr std::uint32_t kCompositorVersion = 4;
constexpr std::uint32_t kShmVersion = 1;
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 3;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kScreencopyVersion = 3;
constexpr std::uint32_t kVirtualPointerVersion = 2;
constexpr std::uint32_t kOutputManagerVersion = 3;

// How long the compositor may take to answer the first round trips.
constexpr auto kStartLimit = std::chrono::seconds(5);

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
    std::uint32_t wanted)
{
    // Binding above the offered version is a protocol error, and binding above the wanted one
    // could bring events the listeners have no entry for. With 3 wanted, an offer of 4 binds 3 and
    // an offer of 2 binds 2.
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

// Every global the backend needs and the compositor lacks, the wlroots
// protocols first (what a compositor of another family lacks).
std::string missingProtocols(const Globals& g)
{
    const std::pair<bool, const char*> needed[] = {
        { g.layerShell != nullptr, "zwlr_layer_shell_v1 (layer shell)" },
        { g.virtualPointers != nullptr, "zwlr_virtual_pointer_manager_v1 (virtual pointer)" },
        { g.screencopy != nullptr, "zwlr_screencopy_manager_v1 (screencopy)" },
        { g.outputManager != nullptr, "zxdg_output_manager_v1 (xdg-output)" },
        { g.compositor != nullptr, "wl_compositor" },
        { g.shm != nullptr, "wl_shm" },
        // A compositor may make its seat only once an input device exists
        // (phoc without Xwayland): our virtual pointer is one.
        { g.seat != nullptr || g.virtualPointers != nullptr, "wl_seat" },
        { !g.outputs.empty(), "wl_output (no output is connected)" },
    };
    std::string missing;
    for (const auto& [present, name] : needed)
        if (!present)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

} // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string& error)
{
    const char* env = std::getenv("WAYLAND_DISPLAY");
    // The name serves the messages and name() only: wl_display_connect(nullptr) looks up the
    // environment by itself.
    std::string name = env && *env ? env : "wayland-0";
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // A name that starts with a slash is a full socket path and needs no XDG_RUNTIME_DIR, so
        // the missing variable is blamed only for a relative one.
        error = "cannot open the wayland display " + name + ": "
            + (name[0] != '/' && !(runtime && *runtime)
                    ? std::string("XDG_RUNTIME_DIR is not set")
                    : "no compositor answers there (" + std::string(std::strerror(errno)) + ")");
        return nullptr;
    }
    // From here on the object owns the display, so each early return below disconnects through the
    // destructor.
    std::unique_ptr<WaylandConnection> c(new WaylandConnection(display, name));
    c->m_registry = wl_display_get_registry(display);
    // Static because libwayland keeps the pointer to a listener and copies nothing.
    static const wl_registry_listener listener { &WaylandConnection::global, &WaylandConnection::globalRemove };
    wl_registry_add_listener(c->m_registry, &listener, c.get());
    auto deadline = Clock::now() + kStartLimit;
    bool answered = false;
    // The compositor answers requests in order, so the globals announced for the registry arrive
    // before this callback. Events of the objects bound meanwhile come after it: seatCapabilities
    // may still be 0 when open() returns.
    wl_callback* sync = wl_display_sync(display);
    static const wl_callback_listener syncDone { [](void* data, wl_callback*, std::uint32_t) {
        *static_cast<bool*>(data) = true;
    } };
    wl_callback_add_listener(sync, &syncDone, &answered);
    bool ok = c->dispatch(
        nullptr, [&] { return answered; }, deadline);
    // Destroyed on failure too: the callback holds the address of a local, which a late answer
    // would otherwise write to.
    wl_callback_destroy(sync);
    if (!ok) {
        // An empty reason means the connection still stands and the deadline passed.
        std::string why = c->failure();
        error
            = "cannot use the wayland display " + name + ": " + (why.empty() ? "the compositor does not answer" : why);
        return nullptr;
    }
    if (std::string missing = missingProtocols(c->m_globals); !missing.empty()) {
        error = "cannot use the wayland display " + name + ": the compositor offers no " + missing;
        return nullptr;
    }
    return c;
}

WaylandConnection::WaylandConnection(wl_display* display, std::string name)
    : m_display(display)
    , m_name(std::move(name))
{
}

// The display side lives until the process ends; a connection given up
// while opening goes with its globals.
WaylandConnection::~WaylandConnection()
{
    // Disconnecting frees no proxy: the registry's and the globals' are
    // ours to free. Only the client's side goes; the compositor drops its
    // own with the connection.
    const Globals& g = m_globals;
    for (void* proxy : std::initializer_list<void*> {
             g.compositor, g.shm, g.seat, g.layerShell, g.screencopy, g.virtualPointers, g.outputManager })
        if (proxy)
            wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    for (const auto& [name, output] : g.outputs)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(output));
    if (m_registry)
        wl_registry_destroy(m_registry);
    // Last, because destroying a proxy still uses its display.
    wl_display_disconnect(m_display);
}

void WaylandConnection::global(
    void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    // Runs inside a dispatch of the default queue, during open() and for globals announced later.
    // The first global of a kind is kept and further ones are ignored, except outputs, which are
    // all collected.
    Globals& g = static_cast<WaylandConnection*>(data)->m_globals;
    std::string i = interface;
    if (i == wl_compositor_interface.name && !g.compositor)
        g.compositor = bind<wl_compositor>(registry, name, wl_compositor_interface, version, kCompositorVersion);
    else if (i == wl_shm_interface.name && !g.shm)
        g.shm = bind<wl_shm>(registry, name, wl_shm_interface, version, kShmVersion);
    else if (i == wl_seat_interface.name && !g.seat) {
        g.seat = bind<wl_seat>(registry, name, wl_seat_interface, version, kSeatVersion);
        // Both entries are needed although the name is unused: libwayland aborts on an event whose
        // listener entry is null.
        static const wl_seat_listener seatListener {
            [](void* globals, wl_seat*, std::uint32_t caps) {
                // Relaxed is enough, as the value stands alone and no other data is published with
                // it.
                static_cast<Globals*>(globals)->seatCapabilities.store(caps, std::memory_order_relaxed);
            },
            [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(g.seat, &seatListener, &g);
    } else if (i == wl_output_interface.name)
        g.outputs.emplace_back(name, bind<wl_output>(registry, name, wl_output_interface, version, kOutputVersion));
    else if (i == zwlr_layer_shell_v1_interface.name && !g.layerShell) {
        g.layerShell
            = bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
        // The same minimum as the bind took, so it is the version the object really has: an offer
        // of 3 gives 3, an offer of 5 gives 4.
        g.layerShellVersion = std::min(version, kLayerShellVersion);
    } else if (i == zwlr_screencopy_manager_v1_interface.name && !g.screencopy)
        g.screencopy = bind<zwlr_screencopy_manager_v1>(
            registry, name, zwlr_screencopy_manager_v1_interface, version, kScreencopyVersion);
    else if (i == zwlr_virtual_pointer_manager_v1_interface.name && !g.virtualPointers)
        g.virtualPointers = bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, zwlr_virtual_pointer_manager_v1_interface, version, kVirtualPointerVersion);
    else if (i == zxdg_output_manager_v1_interface.name && !g.outputManager)
        g.outputManager = bind<zxdg_output_manager_v1>(
            registry, name, zxdg_output_manager_v1_interface, version, kOutputManagerVersion);
}

// Outputs unplugged later keep their place in the layout read at start; the
// compositor sends nothing more for them.
void WaylandConnection::globalRemove(void*, wl_registry*, std::uint32_t)
{
}

bool WaylandConnection::dispatch(
    wl_event_queue* queue, const std::function<bool()>& done, Clock::time_point deadline) const
{
    auto prepare
        = [&] { return queue ? wl_display_prepare_read_queue(m_display, queue) : wl_display_prepare_read(m_display); };
    auto pending = [&] {
        return queue ? wl_display_dispatch_queue_pending(m_display, queue) : wl_display_dispatch_pending(m_display);
    };
    while (!done()) {
        // Preparing fails while the queue holds undispatched events, which another thread's read
        // may have put there. They are dispatched first, and `done` is asked again, since polling
        // for an event that has already been read could wait until the deadline.
        while (prepare() != 0) {
            if (pending() < 0)
                return false;
            if (done())
                return true;
        }
        // What does not fit into the socket now goes with the next flush.
        if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
            // Each successful prepare must end in a read or a cancel; a thread left prepared would
            // block the others in wl_display_read_events.
            wl_display_cancel_read(m_display);
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fd { wl_display_get_fd(m_display), POLLIN, 0 };
        // The cap keeps the narrowing to int in range: a deadline an hour away is waited for in
        // pieces of a minute. With less than a millisecond left the count is 0, which ends the
        // wait without polling.
        int ready = left > 0 ? ::poll(&fd, 1, int(std::min<long long>(left, 60'000))) : 0;
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(m_display);
            continue;
        }
        if (ready <= 0) {
            wl_display_cancel_read(m_display);
            // The poll ran out, not necessarily the deadline: the next turn computes the time left
            // anew and gives up there.
            if (left > 0 && ready == 0)
                continue;
            return false;
        }
        // This sorts events into the queues of all threads, so there may be none for this queue,
        // and the loop then waits again.
        if (wl_display_read_events(m_display) < 0)
            return false;
        if (pending() < 0)
            return false;
    }
    return true;
}

bool WaylandConnection::roundTrip(wl_event_queue* queue) const
{
    // The wrapper puts the callback on the queue from its creation. Moving the callback afterwards
    // would leave a moment in which another thread could dispatch its answer from the default
    // queue.
    wl_display* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
    if (queue)
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    bool answered = false;
    wl_callback* sync = wl_display_sync(wrapper);
    // The callback is a proxy of its own and keeps its queue without the wrapper.
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_callback_listener syncDone { [](void* data, wl_callback*, std::uint32_t) {
        *static_cast<bool*>(data) = true;
    } };
    wl_callback_add_listener(sync, &syncDone, &answered);
    bool ok = dispatch(
        queue, [&] { return answered; }, Clock::now() + kStartLimit);
    // As in open(), the callback must not outlive the local it writes to, even after a timeout.
    wl_callback_destroy(sync);
    return ok;
}

void WaylandConnection::flush() const
{
    // Does not wait: what a full socket refuses stays buffered for a later flush, and the result
    // is not passed on to the caller.
    wl_display_flush(m_display);
}

std::string WaylandConnection::failure() const
{
    int code = wl_display_get_error(m_display);
    if (code == 0)
        return "";
    // EPROTO alone carries details, giving a line such as "protocol error 2 on wl_surface 14"; the
    // interface can be null when the object is no longer known.
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        std::uint32_t error = wl_display_get_protocol_error(m_display, &interface, &id);
        return "protocol error " + std::to_string(error) + " on " + (interface ? interface->name : "an object") + " "
            + std::to_string(id);
    }
    if (code == EPIPE || code == ECONNRESET)
        return "the compositor closed the connection";
    return std::strerror(code);
}

QueuedProxy::QueuedProxy(void* proxy, wl_event_queue* queue)
    : m_wrapper(wl_proxy_create_wrapper(proxy))
{
    // Only the wrapper changes queue, so the original proxy's events stay where they were. Objects
    // created by requests through the wrapper start on `queue`.
    wl_proxy_set_queue(static_cast<wl_proxy*>(m_wrapper), queue);
}

QueuedProxy::~QueuedProxy()
{
    // Frees the wrapper alone; the wrapped proxy still belongs to its owner, and objects made
    // through the wrapper live on.
    wl_proxy_wrapper_destroy(m_wrapper);
}

} // namespace hx::wayland
