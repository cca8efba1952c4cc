// The private mutex semaphores of the process. A mutex is owned by a
// thread (by ordinal) and may be requested again by its owner, which then
// releases it as often. A thread that ends while owning mutexes gives them
// up, so that they are free again for the others.
#pragma once

#include <halvix/host/HandleTable.h>
#include <halvix/kernel.h>

#include <condition_variable>
#include <mutex>

namespace hx {

class MutexSems {
public:
    static MutexSems& instance();

    APIRET create(HMTX* handle, bool owned, ULONG ordinal);
    APIRET request(HMTX handle, ULONG timeout, ULONG ordinal);
    APIRET release(HMTX handle, ULONG ordinal);
    APIRET close(HMTX handle);
    // True when handle is a mutex of this process.
    bool exists(HMTX handle) const { return m_table.get(handle) != nullptr; }

    void threadEnded(ULONG ordinal);

private:
    struct Mutex {
        std::mutex lock;
        std::condition_variable freed;
        ULONG owner = 0;
        ULONG count = 0;
        ULONG waiters = 0;
    };

    MutexSems() = default;

    HandleTable<Mutex> m_table { 1 };
};

} // namespace hx
