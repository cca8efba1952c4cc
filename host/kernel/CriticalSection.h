// DosEnterCritSec for a process whose threads the host cannot stop: while
// one thread holds the critical section, every other thread that enters a
// host call waits at its hostCallGate() until it is left. Threads busy
// outside host calls go on running; this is the honest approximation.
#pragma once

#include <halvix/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace hx {

class CriticalSection {
public:
    static CriticalSection& instance();

    void enter(ULONG ordinal);
    // False when the calling thread does not hold it.
    bool exit(ULONG ordinal);
    // Waits while another thread holds it.
    void gate(ULONG ordinal);
    // A thread that ends inside the critical section leaves it.
    void threadEnded(ULONG ordinal);

private:
    CriticalSection() = default;

    std::mutex m_mutex;
    std::condition_variable m_left;
    std::atomic<ULONG> m_owner { 0 };
    ULONG m_depth = 0;
};

} // namespace hx
