#include "EventThread.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/WarningText.h>
#include <halvix/host/DesktopInput.h>

#include <cstdio>
#include <thread>

namespace hx::wayland {

namespace {

constexpr ULONG UM_WLBUTTON = WM_USER + 0x52;
constexpr const char* kBackendClass = "wayland:backend";

} // namespace

EventThread::EventThread(const WaylandConnection& c)
    : m_c(c)
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    std::thread(&EventThread::hostThread, this, std::move(ready)).detach();
    started.wait();
}

// The threads end with the process: the display side lives as long.
EventThread::~EventThread() = default;

void EventThread::startReading()
{
    std::thread(&EventThread::readerThread, this).detach();
}

void EventThread::hostThread(std::promise<void> ready)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinCancelShutdown(hmq, TRUE);
    WinRegisterClass(hab, kBackendClass, backendProc, 0, 4);
    m_backend = WinCreateWindow(HWND_OBJECT, kBackendClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    ready.set_value();
    QMSG msg;
    for (;;) {
        if (WinGetMsg(hab, &msg, 0, 0, 0))
            WinDispatchMsg(hab, &msg);
    }
}

void EventThread::readerThread()
{
    m_reader.store(std::this_thread::get_id(), std::memory_order_relaxed);
    while (wl_display_dispatch(m_c.get()) >= 0) { }
    // The compositor went away, or ended the connection for an error of
    // ours: the host shuts down as it does for SIGTERM.
    if (wl_display_get_error(m_c.get()) == EPROTO) {
        std::fprintf(stderr, "%s: the wayland display %s ended the connection: %s\n", hx::programName(),
            m_c.name().c_str(), m_c.failure().c_str());
        std::fflush(stderr);
    }
    requestSystemShutdown();
}

void EventThread::postButton(HWND on, int button, bool down)
{
    if (button == 1 || button == 2)
        WinPostMsg(m_backend, UM_WLBUTTON, MPFROM2SHORT(USHORT(button), USHORT(down)), MPARAM(on));
}

// The ordinary mouse on one of our windows: the host makes its button
// messages for the window the compositor says it was on (a hit test now
// could miss it: the magnifier answers as transparent while it passes a
// click on).
MRESULT EventThread::backendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != UM_WLBUTTON)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    int button = SHORT1FROMMP(mp1);
    bool down = SHORT2FROMMP(mp1) != 0;
    HWND on = HWND(mp2);
    DesktopInput& desktop = DesktopInput::instance();
    if (down)
        desktop.pressButton(button, on);
    else
        desktop.releaseButton(button, on);
    return 0;
}

} // namespace hx::wayland
