#include "WaylandDisplay.h"

#include <halvix/host/Screenshot.h>
#include <halvix/host/WaylandDisplay.h>

#include <wlprotocols/virtual-pointer.h>

namespace hx::wayland {

namespace {

// The seat gets a pointer (and, on some compositors, the seat itself comes)
// once the compositor has set up our virtual pointer.
constexpr auto kSeatLimit = std::chrono::seconds(2);
// A query of the pointer's position after this long without one probes,
// and reads the other clients' windows again: a scroll or a move asks many
// times in a row, and each probe costs the window below a leave and an
// enter.
constexpr auto kProbePause = std::chrono::milliseconds(300);

std::int64_t steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

std::unique_ptr<WaylandDisplay> WaylandDisplay::open(std::string& error)
{
    std::unique_ptr<WaylandConnection> c = WaylandConnection::open(error);
    if (!c)
        return nullptr;
    Outputs outputs;
    std::string why;
    if (!outputs.read(*c, why)) {
        error = "cannot use the wayland display " + c->name() + ": " + why;
        return nullptr;
    }
    std::unique_ptr<WaylandDisplay> d(new WaylandDisplay(std::move(c), std::move(outputs)));
    // The reader is not running yet: this thread dispatches the default
    // queue until the seat has a pointer (a seat announced only now is
    // bound by the registry's listener on the way).
    const WaylandConnection& conn = *d->m_c;
    bool pointer = conn.dispatch(
        nullptr,
        [&] {
            return (conn.globals().seatCapabilities.load(std::memory_order_relaxed) & WL_SEAT_CAPABILITY_POINTER) != 0;
        },
        WaylandConnection::Clock::now() + kSeatLimit);
    if (!pointer) {
        why = conn.failure();
        error = "cannot use the wayland display " + conn.name() + ": "
            + (!why.empty()               ? why
                    : conn.globals().seat ? "its seat gets no pointer from our virtual pointer"
                                          : "the compositor offers no wl_seat, and none came with our virtual pointer");
        return nullptr;
    }
    d->m_pointer = std::make_unique<PointerWatch>(conn.globals().seat,
        [events = d->m_events.get()](HWND on, int button, bool down) { events->postButton(on, button, down); });
    d->m_probe = std::make_unique<Probe>(conn, d->m_outputs, *d->m_pointer, *d->m_device);
    d->m_own = std::make_unique<OwnWindows>(conn, d->m_outputs, *d->m_pointer);
    d->m_screen = std::make_unique<ScreenCopy>(conn, d->m_outputs);
    d->m_events->startReading();
    d->m_probe->run();
    d->m_windows = WaylandWindows::open(*d);
    d->m_windows->start();
    // halvix screenshot reads the real screen through the process.
    startScreenService();
    return d;
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<WaylandConnection> c, Outputs outputs)
    : m_c(std::move(c))
    , m_outputs(std::move(outputs))
    , m_events(std::make_unique<EventThread>(*m_c))
    , m_device(std::make_unique<VirtualPointer>(*m_c, m_outputs))
{
}

// The display side lives until the process ends (its threads with it);
// one given up while opening had no reader yet.
WaylandDisplay::~WaylandDisplay() = default;

// Buttons are known over our own surfaces only, which is where the clicks
// the magnifier passes on are pressed.
DisplaySide::Capabilities WaylandDisplay::capabilities() const
{
    Capabilities can;
    can.pointerPosition = Capabilities::PointerPosition::OnRequest;
    can.buttonsHeld = true;
    can.readsScreen = true;
    can.placesOwnWindows = true;
    can.listsWindows = m_windows && m_windows->listsWindows();
    can.movesWindows = m_windows && m_windows->movesWindows();
    return can;
}

SIZEL WaylandDisplay::screenSize() const
{
    return m_outputs.screenSize();
}

Layout WaylandDisplay::layout() const
{
    return m_outputs.layout();
}

bool WaylandDisplay::readScreen(const RECTL& area, std::uint32_t* pixels) const
{
    return m_screen->read(area, pixels);
}

void WaylandDisplay::cursor(int* x, int* y) const
{
    if (!m_pointer->position(x, y)) {
        const Layout& l = m_outputs.layout();
        *x = l.x + l.width / 2;
        *y = l.y + l.height / 2;
    }
}

POINTL WaylandDisplay::pointerPosition() const
{
    std::int64_t now = steadyNow();
    std::int64_t last = m_lastQuery.exchange(now, std::memory_order_relaxed);
    bool paused = now - last >= std::chrono::nanoseconds(kProbePause).count();
    if (paused && !m_events->onReader()) {
        // What is under the pointer is looked up next, and the windows may
        // have moved with no event telling (sway sends none for a floating
        // window, however moved): they are read again on their own thread
        // while the probe runs here.
        std::uint64_t ticket = m_windows ? m_windows->askRefresh() : 0;
        if (!m_pointer->overOurs()) {
            std::lock_guard<std::mutex> guard(m_probeLock);
            m_probe->run();
        }
        if (ticket)
            m_windows->awaitRefresh(ticket);
    }
    int x = 0, y = 0;
    cursor(&x, &y);
    return m_outputs.toHost(x, y);
}

POINTL WaylandDisplay::lastPointerPosition() const
{
    int x = 0, y = 0;
    cursor(&x, &y);
    return m_outputs.toHost(x, y);
}

void WaylandDisplay::setPointerPosition(POINTL point)
{
    int x = 0, y = 0;
    m_outputs.toLayout(point, &x, &y);
    m_device->moveTo(x, y);
    m_pointer->movedTo(x, y);
}

ULONG WaylandDisplay::pointerButtons() const
{
    return m_pointer->buttons();
}

bool WaylandDisplay::wheel(WheelAxis axis, int clicks)
{
    if (clicks == 0)
        return false;
    m_device->wheel(axis, clicks);
    return true;
}

// The wheel goes to whatever is under the cursor: no motion when the
// target is there already.
bool WaylandDisplay::wheelAt(POINTL at, WheelAxis axis, int clicks)
{
    if (clicks == 0)
        return false;
    int px = 0, py = 0, x = 0, y = 0;
    cursor(&px, &py);
    m_outputs.toLayout(at, &x, &y);
    bool elsewhere = x != px || y != py;
    if (elsewhere)
        m_device->moveTo(x, y);
    m_device->wheel(axis, clicks);
    if (elsewhere)
        m_device->moveTo(px, py);
    return true;
}

// Our windows let the click through while it is delivered: the empty input
// region takes effect at the motion that follows it. The cursor goes back
// to where it was (known from our own surface's events: the click came
// through one of ours).
bool WaylandDisplay::click(POINTL at, int button)
{
    if (button < 1 || button > 3)
        return false;
    std::lock_guard<std::mutex> guard(m_clickLock);
    int px = 0, py = 0, x = 0, y = 0;
    cursor(&px, &py);
    m_outputs.toLayout(at, &x, &y);
    m_own->passInputThrough(true);
    m_device->moveTo(x, y);
    m_device->press(button, true);
    m_device->press(button, false);
    m_device->moveTo(px, py);
    m_own->passInputThrough(false);
    m_pointer->movedTo(px, py);
    // Handled by the compositor when the call returns.
    wl_event_queue* queue = wl_display_create_queue(m_c->get());
    bool ok = m_c->roundTrip(queue);
    wl_event_queue_destroy(queue);
    return ok;
}

void WaylandDisplay::ownWindowChanged(HWND hwnd)
{
    if (!isForeignWindow(hwnd))
        m_own->changed(hwnd);
}

void WaylandDisplay::ownWindowPainted(HWND hwnd)
{
    m_own->paint(hwnd);
}

} // namespace hx::wayland

namespace hx {

std::unique_ptr<DisplaySide> openWaylandDisplay(std::string& error)
{
    return wayland::WaylandDisplay::open(error);
}

} // namespace hx
