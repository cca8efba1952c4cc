// The host thread the foreign windows of a Wayland display live on: it has a
// message queue of its own (their procedures run there: hit tests, scroll
// commands, the clicks the magnifier passes on), which ignores the system
// shutdown, so they answer until the process ends. Other threads hand it
// work by posting a code; it never wakes for anything else.
#pragma once

#include <halvix/window.h>

#include <functional>
#include <thread>

namespace hx::wayland {

class WindowsThread {
public:
    // Starts the thread, runs `start` there and returns once it has run;
    // `handle` gets every code posted, on the thread.
    WindowsThread(const std::function<void()>& start, std::function<void(ULONG code)> handle);
    // stop() with nothing to finish, where it was not called.
    ~WindowsThread();
    WindowsThread(const WindowsThread&) = delete;
    WindowsThread& operator=(const WindowsThread&) = delete;

    // Hands `code` (0 to 0xFFFF) to the thread; false once it has stopped.
    bool post(ULONG code);
    // The caller is the thread itself, which must not wait for its own work.
    bool onThread() const { return std::this_thread::get_id() == m_id; }
    // Runs `finish` on the thread after what was posted before, then ends
    // the thread and waits for it.
    void stop(const std::function<void()>& finish);

private:
    static MRESULT proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    void run(const std::function<void()>& start);

    std::function<void(ULONG)> m_handle;
    std::function<void()> m_finish;
    HWND m_window = 0;
    bool m_done = false;
    std::thread m_thread;
    // Set by the thread before `start` runs; read after the constructor.
    std::thread::id m_id;
};

} // namespace hx::wayland
