/*
 * Implements recursive mutexes owned by thread ordinals, on top of a standard mutex and condition
 * variable. The inner lock is held only while the state is examined or changed, not for as long as
 * a thread owns the semaphore. Owner 0 means free, so callers must pass nonzero ordinals. Release
 * and the end of a thread both free the mutex and wake the waiters, which then compete for it.
 */
#include "MutexSems.h"

#include <halvix/host/ThreadControl.h>

namespace hx {

MutexSems& MutexSems::instance()
{
    // Not destroyed at exit, so late threads still find it.
    static MutexSems* sems = new MutexSems;
    return *sems;
}

APIRET MutexSems::create(HMTX* handle, bool owned, ULONG ordinal)
{
    auto mutex = std::make_shared<Mutex>();
    if (owned) {
        // No lock is needed yet: no other thread can reach the mutex before it is in the table.
        mutex->owner = ordinal;
        mutex->count = 1;
    }
    HMTX h = m_table.add(std::move(mutex));
    if (!h)
        return ERROR_TOO_MANY_HANDLES;
    *handle = h;
    return NO_ERROR;
}

APIRET MutexSems::request(HMTX handle, ULONG timeout, ULONG ordinal)
{
    auto mutex = m_table.get(handle);
    if (!mutex)
        return ERROR_INVALID_HANDLE;
    std::unique_lock lock(mutex->lock);
    if (mutex->owner == ordinal) {
        // Nested requests stop at 65535; a further one fails and leaves the count as it was.
        if (mutex->count == 0xFFFF)
            return ERROR_TOO_MANY_HANDLES;
        ++mutex->count;
        return NO_ERROR;
    }
    ++mutex->waiters;
    // The count of waiters drops again also when this thread is killed in
    // the wait: the guard's destructor runs during the unwinding.
    struct WaiterGuard {
        // Declared after the lock and so destroyed before it, which lets the count drop while the
        // lock is still held on a normal return.
        Mutex& m;
        ~WaiterGuard() { --m.waiters; }
    } guard { *mutex };
    // The condition is checked again on waking, since another waiter may have taken the mutex
    // first.
    bool free = waitUntil(lock, mutex->freed, deadlineAfter(timeout), [&] { return mutex->owner == 0; });
    if (!free)
        return ERROR_TIMEOUT;
    mutex->owner = ordinal;
    mutex->count = 1;
    return NO_ERROR;
}

APIRET MutexSems::release(HMTX handle, ULONG ordinal)
{
    auto mutex = m_table.get(handle);
    if (!mutex)
        return ERROR_INVALID_HANDLE;
    std::lock_guard lock(mutex->lock);
    if (mutex->owner != ordinal)
        return ERROR_NOT_OWNER;
    // After three requests by the owner, the first two releases only lower the count; the third
    // frees the mutex.
    if (--mutex->count == 0) {
        mutex->owner = 0;
        mutex->freed.notify_all();
    }
    return NO_ERROR;
}

// An owned mutex is refused whoever asks, the owner included, as no ordinal is passed here.
APIRET MutexSems::close(HMTX handle)
{
    auto mutex = m_table.get(handle);
    if (!mutex)
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard lock(mutex->lock);
        // Closing a mutex someone else holds or waits for would pull it out
        // from under them.
        if (mutex->owner != 0 || mutex->waiters != 0)
            return ERROR_SEM_BUSY;
    }
    return m_table.remove(handle) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

void MutexSems::threadEnded(ULONG ordinal)
{
    for (auto& mutex : m_table.objects()) {
        std::lock_guard lock(mutex->lock);
        if (mutex->owner == ordinal) {
            mutex->owner = 0;
            // Given up at once, however deeply the requests were nested.
            mutex->count = 0;
            mutex->freed.notify_all();
        }
    }
}

} // namespace hx
