#include <halvix/host/ThreadControl.h>

#include "CriticalSection.h"
#include "ThreadRegistry.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <optional>

namespace hx {

namespace {

// For one condition-variable wait: the kill notifies under the waiter's own
// lock, so that it comes either before the waiter checks for it or while the
// waiter sleeps, never in between. The waker only tries the lock: the waiter
// holds it while it registers and leaves, and kill() asks again.
class LockedWake {
public:
    LockedWake(ThreadRecord& self, std::mutex& mutex, std::condition_variable& cv)
        : m_self(self)
        , m_outer(self.setWaker([&mutex, &cv] {
            if (!mutex.try_lock())
                return false;
            cv.notify_all();
            mutex.unlock();
            return true;
        }))
    {
    }
    ~LockedWake() { m_self.setWaker(std::move(m_outer)); }
    LockedWake(const LockedWake&) = delete;
    LockedWake& operator=(const LockedWake&) = delete;

private:
    ThreadRecord& m_self;
    ThreadRecord::Waker m_outer;
};

long futexCall(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout)
{
    return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

} // namespace

void hostCallGate()
{
    ThreadRecord& self = ThreadRegistry::instance().self();
    exitIfKilled();
    CriticalSection::instance().gate(self.ordinal);
    exitIfKilled();
}

bool killRequested()
{
    return ThreadRegistry::instance().self().killed.load();
}

void exitIfKilled()
{
    if (killRequested())
        pthread_exit(nullptr);
}

int threadWakeFd()
{
    return ThreadRegistry::instance().self().wakeFd();
}

bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
    std::chrono::steady_clock::time_point deadline, const std::function<bool()>& pred)
{
    ThreadRecord& self = ThreadRegistry::instance().self();
    std::optional<LockedWake> wake;
    while (!pred()) {
        if (self.killed.load()) {
            // The lock is still held here; unwinding releases it.
            pthread_exit(nullptr);
        }
        if (!wake) {
            // Registered with the lock held, so nothing can have changed
            // unseen: the check above still stands.
            wake.emplace(self, *lock.mutex(), cv);
            continue;
        }
        if (deadline == std::chrono::steady_clock::time_point::max())
            cv.wait(lock);
        else if (cv.wait_until(lock, deadline) == std::cv_status::timeout)
            return pred();
    }
    return true;
}

bool waitForChange(std::uint32_t& word, std::uint32_t seen, std::chrono::steady_clock::time_point deadline)
{
    std::atomic_ref<std::uint32_t> atomicWord(word);
    // A kill advances the word: a waiter that checked for the kill just
    // before then finds the word changed when it goes to sleep.
    KillWakeScope wake([&word, &atomicWord] {
        atomicWord.fetch_add(1);
        futexCall(&word, FUTEX_WAKE, INT_MAX, nullptr);
    });
    for (;;) {
        if (atomicWord.load() != seen)
            return true;
        exitIfKilled();
        timespec rel {};
        const timespec* timeout = nullptr;
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return false;
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            rel = { static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000) };
            timeout = &rel;
        }
        // Not FUTEX_PRIVATE: the word may be shared with other processes.
        futexCall(&word, FUTEX_WAIT, seen, timeout);
    }
}

void wakeChangeWaiters(std::uint32_t& word)
{
    futexCall(&word, FUTEX_WAKE, INT_MAX, nullptr);
}

KillWakeScope::KillWakeScope(std::function<void()> wake)
    : m_outer(ThreadRegistry::instance().self().setWaker([wake = std::move(wake)] {
        wake();
        return true;
    }))
{
}

KillWakeScope::~KillWakeScope()
{
    ThreadRegistry::instance().self().setWaker(std::move(m_outer));
}

std::chrono::steady_clock::time_point deadlineAfter(unsigned long milliseconds)
{
    if (milliseconds == 0xFFFFFFFFul)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

} // namespace hx
