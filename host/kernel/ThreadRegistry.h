// The threads of the process known to the host, by ordinal. Ordinal 1 is
// the process's main thread; threads get the next ordinals as they are
// created (or, for threads not made by DosCreateThread, as they first call
// the host).
#pragma once

#include "ThreadRecord.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hx {

class ThreadRegistry {
public:
    static ThreadRegistry& instance();

    // The calling thread's record, registered on first use.
    ThreadRecord& self();
    std::shared_ptr<ThreadRecord> selfShared();

    // A record for a thread DosCreateThread is about to start.
    std::shared_ptr<ThreadRecord> makeCreated();
    // Called first thing on the new thread.
    void adopt(std::shared_ptr<ThreadRecord> record);
    // Called when a thread ends (normally, by DosExit or killed); releases
    // what it held and wakes DosWaitThread.
    void ended(ThreadRecord& record);
    // Drops a record whose thread could not be started.
    void discard(ULONG ordinal);

    std::shared_ptr<ThreadRecord> find(ULONG ordinal) const;
    std::vector<std::shared_ptr<ThreadRecord>> all() const;

    // DosWaitThread: *ordinal 0 waits for any created thread.
    APIRET wait(ULONG* ordinal, bool noWait);

private:
    ThreadRegistry() = default;
    ULONG nextOrdinal();
    bool takeEnded(ULONG* ordinal);
    bool anyCreatedRunning(ULONG except) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_endedCv;
    std::map<ULONG, std::shared_ptr<ThreadRecord>> m_live;
    // Ended created threads nobody has waited for yet, oldest first; kept
    // bounded so that threads nobody waits for cost nothing in the long run.
    std::deque<std::shared_ptr<ThreadRecord>> m_ended;
    ULONG m_next = 2;
    bool m_mainRegistered = false;
};

} // namespace hx
