// An event semaphore: posted or reset, with the count of posts since the
// last reset. Private ones live in the process, named ones in a file of the
// prefix's runtime directory.
#pragma once

#include <halvix/kernel.h>

#include <atomic>
#include <cstdint>

namespace hx {

class EventSem {
public:
    virtual ~EventSem() = default;

    // ERROR_ALREADY_POSTED when it was posted already (the count still grows).
    virtual APIRET post() = 0;
    // ERROR_ALREADY_RESET when it was reset already.
    virtual APIRET reset(ULONG* count) = 0;
    virtual ULONG count() const = 0;
    // Waits until posted: ERROR_TIMEOUT when the timeout passes first.
    virtual APIRET wait(ULONG timeout) = 0;

    // A word that changes with every post and is woken by it as a futex
    // shared between processes, for waits that watch other things too
    // (NewsWait); null when posts cannot be watched that way. Between
    // beginWatch and endWatch the caller counts as a waiter.
    virtual const std::uint32_t* beginWatch() { return nullptr; }
    virtual void endWatch() { }

    // Threads of this process waiting on this handle; it cannot be closed
    // under them.
    std::atomic<ULONG> waiters { 0 };
};

// Counts a waiter for the length of a wait, also when it is killed in it.
class EventWaiter {
public:
    explicit EventWaiter(EventSem& sem)
        : m_sem(sem)
    {
        ++m_sem.waiters;
    }
    ~EventWaiter() { --m_sem.waiters; }
    EventWaiter(const EventWaiter&) = delete;
    EventWaiter& operator=(const EventWaiter&) = delete;

private:
    EventSem& m_sem;
};

// The post count stops here; further posts are refused as already posted.
inline constexpr ULONG MaxPostCount = 0xFFFF;

} // namespace hx
