// One connection to the Wayland compositor the display side works on, and
// the compositor's globals it uses. libwayland-client lets several threads
// use one connection: requests from any thread, and each thread that waits
// for an answer reads the socket itself for an event queue of its own
// (dispatch() below), while the backend's reader thread dispatches the
// default queue.
#pragma once

#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zxdg_output_manager_v1;

namespace hx::wayland {

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    zwlr_virtual_pointer_manager_v1* virtualPointers = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    // The outputs' global names and objects, as announced.
    std::vector<std::pair<std::uint32_t, wl_output*>> outputs;
    std::uint32_t layerShellVersion = 0;
    // The seat's capabilities as announced last (WL_SEAT_CAPABILITY_*),
    // read on the thread that dispatches the default queue.
    std::atomic<std::uint32_t> seatCapabilities { 0 };
};

class WaylandConnection {
public:
    // Null with a one-line reason naming the display when no compositor
    // answers or one the backend needs is missing.
    static std::unique_ptr<WaylandConnection> open(std::string& error);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* get() const { return m_display; }
    const Globals& globals() const { return m_globals; }
    // The display as WAYLAND_DISPLAY names it ("wayland-0" when unset).
    const std::string& name() const { return m_name; }

    // Dispatches `queue` on the calling thread until `done` holds; false
    // when the connection failed or the deadline passed first. `done` is
    // asked after each dispatch, on this thread.
    using Clock = std::chrono::steady_clock;
    bool dispatch(wl_event_queue* queue, const std::function<bool()>& done, Clock::time_point deadline) const;
    // A round trip on `queue`: every request sent before it has been
    // handled by the compositor, and the events it caused are dispatched.
    bool roundTrip(wl_event_queue* queue) const;
    // Sends what is buffered.
    void flush() const;
    // The failure that ended the connection, as one line; empty while it
    // works.
    std::string failure() const;

private:
    WaylandConnection(wl_display* display, std::string name);
    static void global(
        void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* m_display;
    std::string m_name;
    wl_registry* m_registry = nullptr;
    Globals m_globals;
};

// A proxy handed to another event queue, released at the end of a scope.
class QueuedProxy {
public:
    QueuedProxy(void* proxy, wl_event_queue* queue);
    ~QueuedProxy();
    QueuedProxy(const QueuedProxy&) = delete;
    QueuedProxy& operator=(const QueuedProxy&) = delete;
    template <typename T> T* as() const { return static_cast<T*>(m_wrapper); }

private:
    void* m_wrapper;
};

} // namespace hx::wayland
