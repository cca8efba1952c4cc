/*
 * Runs a message loop on a thread of its own around one object window, whose procedure turns
 * posted messages into calls of the handler. Work and the stop request travel through the same
 * queue, so m_finish and m_done need no lock: the loop's thread touches them only while handling
 * the stop message.
 */
#include "WindowsThread.h"

#include <future>

namespace hx::wayland {

namespace {

constexpr ULONG UM_WORK = WM_USER + 0x61;
constexpr ULONG UM_STOP = WM_USER + 0x62;
constexpr const char* kClass = "wayland:windows";

} // namespace

WindowsThread::WindowsThread(const std::function<void()>& start, std::function<void(ULONG code)> handle)
    : m_handle(std::move(handle))
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_thread = std::thread([this, &start, &ready] {
        m_id = std::this_thread::get_id();
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        // The foreign windows must answer until the process ends, also
        // during a shutdown.
        WinCancelShutdown(hmq, TRUE);
        WinRegisterClass(hab, kClass, proc, 0, sizeof(void*));
        m_window = WinCreateWindow(HWND_OBJECT, kClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
        // Messages sent while the window was being created found no pointer here and got default
        // handling in proc.
        WinSetWindowPtr(m_window, 0, this);
        start();
        ready.set_value();
        QMSG msg;
        // WM_QUIT makes WinGetMsg return FALSE, which merely skips the dispatch; the loop ends
        // once UM_STOP has set m_done.
        while (!m_done)
            if (WinGetMsg(hab, &msg, 0, 0, 0))
                WinDispatchMsg(hab, &msg);
        WinDestroyWindow(m_window);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    // The thread uses `start` by reference, so the constructor must not return before it has run.
    started.wait();
}

WindowsThread::~WindowsThread()
{
    stop({});
}

bool WindowsThread::post(ULONG code)
{
    return m_thread.joinable() && WinPostMsg(m_window, UM_WORK, MPFROM2SHORT(USHORT(code), 0), 0);
}

void WindowsThread::stop(const std::function<void()>& finish)
{
    if (!m_thread.joinable())
        return;
    // Stored before the post, so the thread finds it when UM_STOP arrives.
    m_finish = finish;
    WinPostMsg(m_window, UM_STOP, 0, 0);
    m_thread.join();
}

MRESULT WindowsThread::proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* self = static_cast<WindowsThread*>(WinQueryWindowPtr(hwnd, 0));
    if (!self)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case UM_WORK:
        self->m_handle(USHORT1FROMMP(mp1));
        return 0;
    case UM_STOP:
        if (self->m_finish)
            self->m_finish();
        self->m_done = true;
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace hx::wayland
