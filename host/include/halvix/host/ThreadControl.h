// How host calls cooperate with DosKillThread and DosEnterCritSec.
//
// A host call that may block (sleep, semaphore wait, device read or IOCtl,
// pipe read) calls hostCallGate() on entry and waits only in ways that also
// watch threadWakeFd() (for poll-based waits) or use waitUntil() (for
// condition variables). When the thread has been killed, these end the
// thread by unwinding its stack (so every lock_guard on the way releases its
// host lock); when another thread holds the critical section, hostCallGate()
// waits until it is left.
//
// Unwinding passes through the callers' frames: a function on the way must
// not be noexcept, and must not swallow the unwinding with catch (...)
// without rethrowing. A killed thread that never enters a host call ends at
// its next host call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace hx {

// Waits while another thread of the process is inside DosEnterCritSec, and
// ends the calling thread when it has been killed.
void hostCallGate();

// True when DosKillThread has been called for the calling thread.
bool killRequested();

// Ends the calling thread now if it has been killed (does not return then).
void exitIfKilled();

// An eventfd that becomes readable when the calling thread is killed; add it
// to a poll() set to wake from a blocking read.
int threadWakeFd();

// Waits on cv until pred() is true or the deadline passes; ends the thread
// when it is killed meanwhile. Returns pred().
bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
    std::chrono::steady_clock::time_point deadline, const std::function<bool()>& pred);

// Waits until the 32-bit word (private or in memory shared with other
// processes) no longer holds seen, or the deadline passes (false then); ends
// the thread when it is killed meanwhile. The word must be a change counter
// that those who change it advance and then wake with wakeChangeWaiters():
// a kill advances it too, so other waiters on it see one change for nothing.
bool waitForChange(std::uint32_t& word, std::uint32_t seen, std::chrono::steady_clock::time_point deadline);
void wakeChangeWaiters(std::uint32_t& word);

// For waits of other kinds (a process-shared condition variable, a child
// process): while it lives, DosKillThread of the calling thread calls wake()
// so that the wait returns and can call exitIfKilled(). wake() runs on the
// killing thread and must not block. It must also close the gap between
// the waiter's check of killRequested() and its sleep (a futex word that
// wake() changes, a descriptor that stays readable).
class KillWakeScope {
public:
    explicit KillWakeScope(std::function<void()> wake);
    ~KillWakeScope();
    KillWakeScope(const KillWakeScope&) = delete;
    KillWakeScope& operator=(const KillWakeScope&) = delete;

private:
    std::function<bool()> m_outer;
};

// The deadline of a timeout in milliseconds; SEM_INDEFINITE_WAIT (0xFFFFFFFF)
// never passes.
std::chrono::steady_clock::time_point deadlineAfter(unsigned long milliseconds);

} // namespace hx
