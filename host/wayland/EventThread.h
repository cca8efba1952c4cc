// The backend's two threads. The reader dispatches the connection's
// default queue (the seat's pointer, and the events the waiting threads'
// queues are read for); the host thread has a queue of its own to which the
// reader posts the presses and releases on our windows, which become the
// ordinary pointer's clicks there. The end of the connection is a system
// shutdown; a protocol error says which, in one line.
#pragma once

#include "WaylandConnection.h"

#include <halvix/window.h>

#include <atomic>
#include <future>
#include <thread>

namespace hx::wayland {

class EventThread {
public:
    // Returns once the host thread takes messages.
    explicit EventThread(const WaylandConnection& c);
    ~EventThread();
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

    // From the reader thread: a press or release of host button 1 or 2 on
    // our window.
    void postButton(HWND on, int button, bool down);
    // The reader starts once everything its callbacks use exists.
    void startReading();
    bool onReader() const { return std::this_thread::get_id() == m_reader.load(std::memory_order_relaxed); }

private:
    static MRESULT backendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    void hostThread(std::promise<void> ready);
    void readerThread();

    const WaylandConnection& m_c;
    HWND m_backend = 0;
    std::atomic<std::thread::id> m_reader {};
};

} // namespace hx::wayland
