// What the host knows about one thread of the process: its ordinal, the
// kill request and the means to wake it, its priority, and its information
// block. Threads made by DosCreateThread get one when created; other
// threads (the main thread, threads of the standard library) on their first
// host call.
#pragma once

#include <halvix/kernel.h>

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace hx {

class ThreadRecord {
public:
    ThreadRecord(ULONG ordinal, bool created);
    ~ThreadRecord();
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;

    const ULONG ordinal;
    // Made by DosCreateThread: only such threads can be waited for or killed.
    const bool created;

    std::atomic<pid_t> linuxTid { 0 };
    std::atomic<bool> killed { false };
    std::atomic<bool> ended { false };
    // Priority class in the high byte, level in the low byte.
    std::atomic<ULONG> priority { (PRTYC_REGULAR << 8) };

    // Readable once the thread is killed (eventfd).
    int wakeFd() const { return m_wakeFd; }

    // Marks the thread killed and wakes it from whatever wait it is in.
    // Called with no host lock held.
    void kill();
    // The wait the thread is in registers how to wake it; returns the one
    // it replaces, so that nested waits can put it back. A waker returns
    // false when it cannot wake the thread yet (the lock it needs is busy);
    // kill() then lets go of the waker and asks again.
    using Waker = std::function<bool()>;
    Waker setWaker(Waker waker);

    // CREATE_SUSPENDED: the new thread waits here until resumed.
    void resume();
    void waitUntilResumed();
    void markSuspended() { m_suspended = true; }

    // The thread's own information block; only the thread itself uses it.
    TIB tib;
    TIB2 tib2;

private:
    int m_wakeFd = -1;
    std::mutex m_wakerMutex;
    Waker m_waker;

    std::mutex m_resumeMutex;
    std::condition_variable m_resumed;
    bool m_suspended = false;
};

} // namespace hx
