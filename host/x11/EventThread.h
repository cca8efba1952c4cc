// The backend's two threads. The reader waits for the server's events and
// posts each to the backend's host thread; the host thread has a queue of
// its own, on which the foreign windows live (their procedures run there),
// and follows the events: tree changes (and a change of the extents a
// window manager announces for a frame) resynchronise the foreign windows,
// exposures repaint our windows, button presses on our windows become the
// ordinary pointer's clicks, Esc and End over them their WM_CHAR, a new screen size is the host's at once. The
// end of the connection is a system shutdown.
#pragma once

#include <halvix/window.h>

#include <xcb/xcb.h>

#include <future>
#include <thread>

namespace hx::x11 {

class X11Display;

class EventThread {
public:
    // Returns once the foreign windows of the present tree exist.
    explicit EventThread(X11Display& display);
    ~EventThread();
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

private:
    static MRESULT backendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    void hostThread(std::promise<void> ready);
    void readerThread();
    void handle(const xcb_generic_event_t& event);
    void pressOnOurWindow(const xcb_button_press_event_t& event, bool down);
    void screenConfigured(const xcb_configure_notify_event_t& event);
    void pointerCrossed(const xcb_enter_notify_event_t& event, bool entered);
    bool aboutOurWindow(const xcb_generic_event_t& event, std::uint8_t type) const;
    bool aboutTheTree(const xcb_property_notify_event_t& event) const;

    X11Display& m_display;
    HWND m_backend = 0;
    bool m_treeChanged = false;
};

} // namespace hx::x11
