/*
 * Lets one thread at a time hold a process-wide section, identified by its ordinal, with 0 meaning
 * free. The mutex guards the depth and every change of owner. Waiters in enter() and gate() share
 * one condition variable.
 */
#include "CriticalSection.h"

#include <halvix/host/ThreadControl.h>

#include <chrono>

namespace hx {

namespace {
constexpr auto Forever = std::chrono::steady_clock::time_point::max();
}

CriticalSection& CriticalSection::instance()
{
    static CriticalSection* section = new CriticalSection;
    return *section;
}

void CriticalSection::enter(ULONG ordinal)
{
    std::unique_lock lock(m_mutex);
    ULONG owner = m_owner.load(std::memory_order_relaxed);
    // The owner skips the wait and only nests deeper: two enters need two exits before others
    // wake.
    if (owner != ordinal)
        waitUntil(lock, m_left, Forever, [&] { return m_owner.load(std::memory_order_relaxed) == 0; });
    m_owner.store(ordinal, std::memory_order_relaxed);
    ++m_depth;
}

bool CriticalSection::exit(ULONG ordinal)
{
    std::lock_guard lock(m_mutex);
    if (m_owner.load(std::memory_order_relaxed) != ordinal || m_depth == 0)
        return false;
    if (--m_depth == 0) {
        m_owner.store(0, std::memory_order_relaxed);
        // Wakes all, since every gate() waiter may pass while only one enter() waiter can take the
        // section.
        m_left.notify_all();
    }
    return true;
}

void CriticalSection::gate(ULONG ordinal)
{
    // The common case, nobody inside, costs one relaxed load.
    ULONG owner = m_owner.load(std::memory_order_relaxed);
    if (owner == 0 || owner == ordinal)
        return;
    std::unique_lock lock(m_mutex);
    waitUntil(lock, m_left, Forever, [&] {
        ULONG now = m_owner.load(std::memory_order_relaxed);
        return now == 0 || now == ordinal;
    });
}

void CriticalSection::threadEnded(ULONG ordinal)
{
    std::lock_guard lock(m_mutex);
    if (m_owner.load(std::memory_order_relaxed) != ordinal)
        return;
    // Drops all nested levels at once, because an ended thread cannot call exit() again.
    m_depth = 0;
    m_owner.store(0, std::memory_order_relaxed);
    m_left.notify_all();
}

} // namespace hx
