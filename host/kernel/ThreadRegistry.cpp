/*
 * Tracks live threads by ordinal, and created threads that have ended but were not yet waited for.
 * A record enters the live map through selfShared() or makeCreated(), and a thread-local holder
 * ties it to its thread. When that holder is destroyed at thread exit, ended() moves a created
 * thread's record to the ended queue and wakes wait(), which hands out each ended thread once. One
 * mutex guards both collections, the ordinal counter and the main-thread flag.
 */
#include "ThreadRegistry.h"

#include "CriticalSection.h"
#include "MutexSems.h"

#include <halvix/host/ThreadControl.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace hx {

namespace {

constexpr size_t MaxEndedKept = 256;

void fillStack(ThreadRecord& record)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
        record.tib.tib_pstack = base;
        // pthread_attr_getstack gives the lowest address, so this is the address just past the top
        // of the stack.
        record.tib.tib_pstacklimit = static_cast<char*>(base) + size;
    }
    pthread_attr_destroy(&attr);
}

// Ties a record to its thread; the thread leaves the registry when its
// thread-local storage goes, after every thread-local object made later.
class ThreadHolder {
public:
    ~ThreadHolder()
    {
        if (record)
            ThreadRegistry::instance().ended(*record);
    }
    std::shared_ptr<ThreadRecord> record;
};

thread_local ThreadHolder t_holder;

} // namespace

ThreadRegistry& ThreadRegistry::instance()
{
    // Never destroyed: threads may still end while the process exits.
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
}

ThreadRecord& ThreadRegistry::self()
{
    // Every host call comes here: no reference count traffic once known.
    if (ThreadRecord* known = t_holder.record.get())
        return *known;
    return *selfShared();
}

std::shared_ptr<ThreadRecord> ThreadRegistry::selfShared()
{
    if (t_holder.record)
        return t_holder.record;
    std::shared_ptr<ThreadRecord> record;
    {
        std::lock_guard lock(m_mutex);
        // On Linux only the main thread has a thread id equal to the process id. The flag keeps
        // ordinal 1 from being given out twice.
        bool isMain = ::gettid() == ::getpid() && !m_mainRegistered;
        ULONG ordinal = isMain ? 1 : nextOrdinal();
        m_mainRegistered = m_mainRegistered || isMain;
        record = std::make_shared<ThreadRecord>(ordinal, false);
        m_live[ordinal] = record;
    }
    // The record is already in the map here, so another thread that finds it may still read 0 for
    // a moment.
    record->linuxTid.store(::gettid());
    fillStack(*record);
    t_holder.record = record;
    return record;
}

ULONG ThreadRegistry::nextOrdinal()
{
    // Ordinals are not reused while a record with that ordinal is known,
    // so a stale ordinal never reaches a newer thread.
    for (;;) {
        ULONG ordinal = m_next++;
        // Needs m_mutex held. After 0xFFFF the counter goes back to 2, because 1 is kept for the
        // main thread.
        if (m_next == 0 || m_next > 0xFFFF)
            m_next = 2;
        bool inUse = m_live.count(ordinal)
            || std::any_of(m_ended.begin(), m_ended.end(), [&](auto& r) { return r->ordinal == ordinal; });
        if (!inUse && ordinal != 1)
            return ordinal;
    }
}

std::shared_ptr<ThreadRecord> ThreadRegistry::makeCreated()
{
    std::lock_guard lock(m_mutex);
    if (m_live.size() >= 0xFFF0)
        return nullptr;
    auto record = std::make_shared<ThreadRecord>(nextOrdinal(), true);
    m_live[record->ordinal] = record;
    return record;
}

// Must run on the new thread itself, since the thread id, the stack bounds and the holder are all
// those of the caller.
void ThreadRegistry::adopt(std::shared_ptr<ThreadRecord> record)
{
    record->linuxTid.store(::gettid());
    fillStack(*record);
    t_holder.record = std::move(record);
}

void ThreadRegistry::discard(ULONG ordinal)
{
    std::lock_guard lock(m_mutex);
    m_live.erase(ordinal);
}

void ThreadRegistry::ended(ThreadRecord& record)
{
    // Done before the end is announced below, so a waiter that sees the thread ended finds these
    // already dealt with, and before m_mutex is taken, so neither call runs under it.
    CriticalSection::instance().threadEnded(record.ordinal);
    MutexSems::instance().threadEnded(record.ordinal);
    std::lock_guard lock(m_mutex);
    auto it = m_live.find(record.ordinal);
    if (it == m_live.end())
        return;
    std::shared_ptr<ThreadRecord> kept = it->second;
    m_live.erase(it);
    record.ended.store(true);
    // Other threads cannot be waited for, so they simply leave the map.
    if (record.created) {
        m_ended.push_back(std::move(kept));
        // The 257th unclaimed record pushes out the oldest. A later wait for that ordinal gets
        // ERROR_INVALID_THREADID unless the ordinal is in use again.
        if (m_ended.size() > MaxEndedKept)
            m_ended.pop_front();
    }
    m_endedCv.notify_all();
}

std::shared_ptr<ThreadRecord> ThreadRegistry::find(ULONG ordinal) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_live.find(ordinal);
    return it == m_live.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ThreadRecord>> ThreadRegistry::all() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<ThreadRecord>> records;
    for (auto& entry : m_live)
        records.push_back(entry.second);
    return records;
}

// Needs m_mutex held. With 0 the oldest ended thread matches and its ordinal is written back;
// erasing the record means only one waiter gets it.
bool ThreadRegistry::takeEnded(ULONG* ordinal)
{
    auto it = std::find_if(
        m_ended.begin(), m_ended.end(), [&](auto& r) { return *ordinal == 0 || r->ordinal == *ordinal; });
    if (it == m_ended.end())
        return false;
    *ordinal = (*it)->ordinal;
    m_ended.erase(it);
    return true;
}

// The caller passes its own ordinal as except: a created thread waiting for any other would
// otherwise count itself and wait forever.
bool ThreadRegistry::anyCreatedRunning(ULONG except) const
{
    return std::any_of(
        m_live.begin(), m_live.end(), [&](auto& entry) { return entry.second->created && entry.first != except; });
}

APIRET ThreadRegistry::wait(ULONG* ordinal, bool noWait)
{
    // Read before locking, because self() may have to register this thread, which takes the same
    // non-recursive mutex.
    const ULONG me = self().ordinal;
    if (*ordinal == me)
        return ERROR_INVALID_THREADID;
    std::unique_lock lock(m_mutex);
    ULONG wanted = *ordinal;
    auto done = [&] {
        ULONG probe = wanted;
        return takeEnded(&probe) ? (*ordinal = probe, true) : false;
    };
    if (done())
        return NO_ERROR;
    // Asked only after the ended queue was tried, since a thread that has ended is no longer in
    // m_live.
    bool waitable = wanted == 0 ? anyCreatedRunning(me) : (m_live.count(wanted) && m_live.at(wanted)->created);
    if (!waitable)
        return ERROR_INVALID_THREADID;
    if (noWait)
        return ERROR_THREAD_NOT_TERMINATED;
    // With "any", a thread that ends while we wait is what we return; when
    // the last other thread ends and someone else reaped it, there is
    // nothing left to wait for.
    bool found = false;
    // The predicate runs with m_mutex held, as takeEnded() needs. A wait for one ordinal also
    // stops when that ordinal leaves m_live without being found, for example because another
    // waiter took it first.
    waitUntil(lock, m_endedCv, std::chrono::steady_clock::time_point::max(), [&] {
        found = done();
        return found || (wanted == 0 ? !anyCreatedRunning(me) && m_ended.empty() : !m_live.count(wanted));
    });
    if (found)
        return NO_ERROR;
    return ERROR_INVALID_THREADID;
}

} // namespace hx
