#include "EventThread.h"

#include "X11Display.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/ScreenChange.h>
#include <halvix/kernel.h>

#include <cstdlib>

namespace hx::x11 {

namespace {

constexpr ULONG UM_XEVENT = WM_USER + 0x51;
constexpr const char* kBackendClass = "x11:backend";

bool changesTree(std::uint8_t type)
{
    switch (type) {
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_PROPERTY_NOTIFY:
        return true;
    default:
        return false;
    }
}

} // namespace

EventThread::EventThread(X11Display& display)
    : m_display(display)
{
    // The root's own configure events tell of a new screen size.
    std::uint32_t mask
        = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    const XConnection& x = m_display.connection();
    xcb_change_window_attributes(x.get(), x.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    std::thread(&EventThread::hostThread, this, std::move(ready)).detach();
    started.wait();
    std::thread(&EventThread::readerThread, this).detach();
}

// The threads end with the process: the display side lives as long.
EventThread::~EventThread() = default;

void EventThread::hostThread(std::promise<void> ready)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // The foreign windows must answer until the process ends, also during
    // a shutdown.
    WinCancelShutdown(hmq, TRUE);
    WinRegisterClass(hab, kBackendClass, backendProc, 0, 4);
    m_backend = WinCreateWindow(HWND_OBJECT, kBackendClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    WinSetWindowPtr(m_backend, 0, this);
    m_display.foreign().resync();
    ready.set_value();
    QMSG msg;
    for (;;) {
        if (WinGetMsg(hab, &msg, 0, 0, 0))
            WinDispatchMsg(hab, &msg);
    }
}

void EventThread::readerThread()
{
    xcb_connection_t* c = m_display.connection().get();
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if (!WinPostMsg(m_backend, UM_XEVENT, reinterpret_cast<MPARAM>(event), 0))
            std::free(event);
    }
    // The server went away: the host shuts down as it does for SIGTERM.
    requestSystemShutdown();
}

MRESULT EventThread::backendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* bound = static_cast<EventThread*>(WinQueryWindowPtr(hwnd, 0));
    if (msg != UM_XEVENT || !bound)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    EventThread& self = *bound;
    auto* event = reinterpret_cast<xcb_generic_event_t*>(mp1);
    self.handle(*event);
    std::free(event);
    // A burst of tree changes is read once, after its last event.
    QMSG next;
    if (self.m_treeChanged && !WinPeekMsg(0, &next, hwnd, UM_XEVENT, UM_XEVENT, PM_NOREMOVE)) {
        self.m_treeChanged = false;
        self.m_display.readWindowManager();
        self.m_display.foreign().resync();
    }
    return 0;
}

void EventThread::handle(const xcb_generic_event_t& event)
{
    std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.window == m_display.connection().root()) {
            screenConfigured(configure);
            return;
        }
    }
    if (type == XCB_PROPERTY_NOTIFY && !aboutTheTree(reinterpret_cast<const xcb_property_notify_event_t&>(event)))
        return;
    if (changesTree(type)) {
        m_treeChanged = m_treeChanged || !aboutOurWindow(event, type);
        return;
    }
    switch (type) {
    case XCB_EXPOSE: {
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (expose.count == 0)
            if (HWND hwnd = m_display.own().hostWindowOf(expose.window))
                m_display.own().paint(hwnd);
        return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        pressOnOurWindow(reinterpret_cast<const xcb_button_press_event_t&>(event), type == XCB_BUTTON_PRESS);
        return;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        pointerCrossed(reinterpret_cast<const xcb_enter_notify_event_t&>(event), type == XCB_ENTER_NOTIFY);
        return;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        m_display.own().keys().key(reinterpret_cast<const xcb_key_press_event_t&>(event).detail, type == XCB_KEY_PRESS);
        return;
    default:
        // Errors of requests about windows that vanished meanwhile, and
        // events nobody asked for.
        return;
    }
}

// The ordinary mouse on one of our windows: the host makes its button
// messages as for any click of the ordinary pointer, for the window the
// server says it was on (a hit test now could miss it: the magnifier answers
// as transparent while it passes a click on).
void EventThread::pressOnOurWindow(const xcb_button_press_event_t& event, bool down)
{
    HWND on = m_display.own().hostWindowOf(event.event);
    if ((event.detail != 1 && event.detail != 3) || !on)
        return;
    int button = event.detail == 1 ? 1 : 2;
    DesktopInput& desktop = DesktopInput::instance();
    if (down)
        desktop.pressButton(button, on);
    else
        desktop.releaseButton(button, on);
}

// The magnifier hides and shows itself for every retake of what lies under
// it: the changes of our own windows leave the other clients' tree as it
// was, and reading it again would cost the idle server a burst of round
// trips each time.
bool EventThread::aboutOurWindow(const xcb_generic_event_t& event, std::uint8_t type) const
{
    xcb_window_t window = XCB_WINDOW_NONE;
    switch (type) {
    case XCB_CREATE_NOTIFY:
        window = reinterpret_cast<const xcb_create_notify_event_t&>(event).window;
        break;
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
        // The window concerned is at the same place in all four.
        window = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
        break;
    default:
        return false;
    }
    return m_display.own().isOurs(window);
}

// The root's properties name the window manager; of a client's, only its
// frame's extents count (its title and the rest change often).
bool EventThread::aboutTheTree(const xcb_property_notify_event_t& event) const
{
    const XConnection& x = m_display.connection();
    return event.window == x.root() || event.atom == x.atoms().netFrameExtents;
}

// Crossings of grabs (a window manager's, the server's for a click) leave
// the pointer where it is: only its own moves count.
void EventThread::pointerCrossed(const xcb_enter_notify_event_t& event, bool entered)
{
    HWND on = m_display.own().hostWindowOf(event.event);
    if (!on || event.mode != XCB_NOTIFY_MODE_NORMAL)
        return;
    if (entered)
        m_display.own().keys().entered(on);
    else
        m_display.own().keys().left(on);
}

// The host's coordinates follow at once (every window's place is counted
// from the screen's bottom edge); what a turn of the server reads when it
// starts (the screen's size, its device's bounds) follows from the next
// turn, which the settings-change semaphore starts.
void EventThread::screenConfigured(const xcb_configure_notify_event_t& event)
{
    if (!m_display.connection().setScreenSize(event.width, event.height))
        return;
    m_treeChanged = true;
    m_display.own().replaceAll();
    hx::announceScreenChange();
}

} // namespace hx::x11
