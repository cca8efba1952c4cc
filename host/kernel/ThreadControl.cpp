#include <halvix/host/ThreadControl.h>

#include "CriticalSection.h"
#include "ThreadRegistry.h"

#include <pthread.h>

#include <algorithm>

namespace hx {

namespace {

// A kill wakes the waiter directly; the slice only bounds the rare case of a
// kill that lands between the waiter's check and its wait.
constexpr auto KillCheckSlice = std::chrono::milliseconds(50);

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
    KillWakeScope wake([&cv] { cv.notify_all(); });
    while (!pred()) {
        if (self.killed.load()) {
            // The lock is still held here; unwinding releases it.
            pthread_exit(nullptr);
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return pred();
        auto until = deadline - now > KillCheckSlice ? now + KillCheckSlice : deadline;
        cv.wait_until(lock, until);
    }
    return true;
}

KillWakeScope::KillWakeScope(std::function<void()> wake)
    : m_outer(ThreadRegistry::instance().self().setWaker(std::move(wake)))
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
