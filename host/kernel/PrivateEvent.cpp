/*
 * Counts posts under one mutex and lets threads sleep on a condition variable until the count is
 * above zero. Waiting takes nothing from the count, so the event stays posted until a reset.
 */
#include "PrivateEvent.h"

#include <halvix/host/ThreadControl.h>

namespace hx {

PrivateEvent::PrivateEvent(bool posted)
    : m_count(posted ? 1 : 0)
{
}

APIRET PrivateEvent::post()
{
    std::lock_guard lock(m_mutex);
    if (m_count >= MaxPostCount)
        return ERROR_ALREADY_POSTED;
    // A second post raises the count from 1 to 2 but still returns ERROR_ALREADY_POSTED.
    bool was = m_count > 0;
    ++m_count;
    m_posted.notify_all();
    return was ? ERROR_ALREADY_POSTED : NO_ERROR;
}

APIRET PrivateEvent::reset(ULONG* count)
{
    std::lock_guard lock(m_mutex);
    *count = m_count;
    if (m_count == 0)
        return ERROR_ALREADY_RESET;
    m_count = 0;
    return NO_ERROR;
}

ULONG PrivateEvent::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

APIRET PrivateEvent::wait(ULONG timeout)
{
    EventWaiter waiter(*this);
    std::unique_lock lock(m_mutex);
    return waitUntil(lock, m_posted, deadlineAfter(timeout), [&] { return m_count > 0; }) ? NO_ERROR : ERROR_TIMEOUT;
}

} // namespace hx
