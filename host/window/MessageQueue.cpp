/*
 * Holds one thread's messages under m_mutex and hands them out by kind: posted, input, timers,
 * then paint. Posted messages take two steps: one swap moves them all from m_posted to m_batch,
 * and the owning thread then takes them from there, without the lock when it goes through
 * takeBatched. Sent messages go a separate way: they are taken as a whole and answered through
 * complete. New work raises m_changes and wakes the waiting readers. After closeLocked, posts,
 * sends and new timers are refused.
 */
#include "MessageQueue.h"

#include <algorithm>

namespace hx::win {

MessageQueue::MessageQueue(TID tid, PID pid, std::size_t capacity)
    : m_capacity(capacity == 0 ? DefaultCapacity : capacity)
    , m_tid(tid)
    , m_pid(pid)
    , m_thread(std::this_thread::get_id())
{
}

bool MessageQueue::post(const QMSG& msg, bool input)
{
    bool waiting = false;
    {
        std::lock_guard guard(m_mutex);
        MessageList& list = input ? m_input : m_posted;
        // Input is measured by its own length alone, while posted messages are counted together
        // with the batch, so moving them there frees no room.
        bool full = input ? m_input.size() >= m_capacity : postedFullLocked();
        if (m_closed || full)
            return false;
        list.push(msg);
        ++m_changes;
        // Readers count themselves in under this same lock, so a reader is either seen here or
        // comes after the push and finds the message in the list.
        waiting = m_waiters > 0;
    }
    if (waiting)
        m_wake.notify_all();
    return true;
}

bool MessageQueue::postedFullLocked() const
{
    // m_batchedAtRefill is an upper bound for the batch, so a sum below the capacity settles it.
    // With a capacity of 10, 3 posted and 8 at the refill make 11, and the exact count must
    // decide: once 5 of the 8 are taken, 3 + 3 is 6 and there is room.
    if (m_posted.size() + m_batchedAtRefill < m_capacity)
        return false;
    return postedLocked() >= m_capacity;
}

bool MessageQueue::postShutdownQuitLocked()
{
    if (m_closed)
        return false;
    QMSG quit;
    quit.msg = WM_QUIT;
    m_posted.push(quit);
    signal();
    return true;
}

bool MessageQueue::pushSentLocked(std::shared_ptr<SentMessage> sent)
{
    if (m_closed)
        return false;
    m_sent.push_back(std::move(sent));
    // Must change together with m_sent under the lock, as takeBatched relies on it alone to give
    // way to a sent message.
    m_sentWaiting.store(true, std::memory_order_relaxed);
    signal();
    return true;
}

std::deque<std::shared_ptr<SentMessage>> MessageQueue::takeSentLocked()
{
    std::deque<std::shared_ptr<SentMessage>> batch;
    batch.swap(m_sent);
    m_sentWaiting.store(false, std::memory_order_relaxed);
    return batch;
}

bool MessageQueue::takeBatched(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove)
{
    // A send seen late is one that came after this read: either order is
    // one the threads could have run in.
    if (m_sentWaiting.load(std::memory_order_relaxed) || m_batch.size() == 0)
        return false;
    if (!m_batch.take(out, filter, first, last, remove))
        return false;
    m_batched.store(m_batch.size(), std::memory_order_relaxed);
    return true;
}

bool MessageQueue::takePosted(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove)
{
    // Everything the posters have queued moves at once: the batch is older
    // than the posted list, so the order stays, and the capacity counts
    // both, so the limit stays too.
    if (m_batch.size() == 0 && m_posted.size() != 0) {
        m_batch.swap(m_posted);
        m_batchedAtRefill = m_batch.size();
        m_batched.store(m_batchedAtRefill, std::memory_order_relaxed);
    }
    if (m_batch.take(out, filter, first, last, remove)) {
        m_batched.store(m_batch.size(), std::memory_order_relaxed);
        return true;
    }
    // Older messages that do not match the filter can keep the batch from being refilled, so a
    // newer match has to be looked for here.
    return m_posted.take(out, filter, first, last, remove);
}

bool MessageQueue::takeTimer(
    QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, Clock::time_point now, Clock::time_point* nextTimer)
{
    // Of the matching timers already due, the one waiting longest wins; those not yet due only
    // lower *nextTimer.
    Timer* chosen = nullptr;
    for (Timer& t : m_timers) {
        QMSG probe;
        probe.hwnd = t.hwnd;
        probe.msg = WM_TIMER;
        if (!MessageList::matches(probe, filter, first, last))
            continue;
        if (t.due <= now) {
            if (!chosen || t.due < chosen->due)
                chosen = &t;
        } else {
            *nextTimer = std::min(*nextTimer, t.due);
        }
    }
    if (!chosen)
        return false;
    *out = QMSG {};
    out->hwnd = chosen->hwnd;
    out->msg = WM_TIMER;
    out->mp1 = chosen->id;
    // The next due time counts from now, not from the missed one, so a slow reader gets no
    // backlog: a 100 ms timer due at 500 and taken at 730 is next due at 830.
    if (remove)
        chosen->due = now + chosen->interval;
    return true;
}

bool MessageQueue::takePaint(QMSG* out, HWND filter, ULONG first, ULONG last)
{
    for (HWND hwnd : m_paint) {
        QMSG probe;
        probe.hwnd = hwnd;
        probe.msg = WM_PAINT;
        if (MessageList::matches(probe, filter, first, last)) {
            *out = probe;
            return true;
        }
    }
    return false;
}

bool MessageQueue::takeLocked(
    QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, Clock::time_point* nextTimer)
{
    *nextTimer = Clock::time_point::max();
    if (takePosted(out, filter, first, last, remove))
        return true;
    if (m_input.take(out, filter, first, last, remove))
        return true;
    // Only this step can lower *nextTimer; when a posted or input message was found above, it
    // stays at max.
    if (!m_timers.empty() && takeTimer(out, filter, first, last, remove, Clock::now(), nextTimer))
        return true;
    // WM_PAINT stays pending until the window is validated.
    return takePaint(out, filter, first, last);
}

bool MessageQueue::startTimerLocked(HWND hwnd, ULONG id, ULONG timeoutMs, Clock::time_point now)
{
    if (m_closed)
        return false;
    std::chrono::milliseconds interval(timeoutMs);
    for (Timer& t : m_timers) {
        // Starting a timer that exists restarts it in place. This keeps each pair of window and id
        // unique, so stopTimerLocked need erase only one entry.
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = now + interval;
            signal();
            return true;
        }
    }
    m_timers.push_back(Timer { hwnd, id, interval, now + interval });
    signal();
    return true;
}

bool MessageQueue::stopTimerLocked(HWND hwnd, ULONG id)
{
    auto it
        = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

void MessageQueue::invalidateLocked(HWND hwnd)
{
    // A window is listed once however often it is invalidated, and only the first time wakes a
    // reader.
    if (std::find(m_paint.begin(), m_paint.end(), hwnd) == m_paint.end()) {
        m_paint.push_back(hwnd);
        signal();
    }
}

void MessageQueue::validateLocked(HWND hwnd)
{
    m_paint.erase(std::remove(m_paint.begin(), m_paint.end(), hwnd), m_paint.end());
}

bool MessageQueue::isInvalidLocked(HWND hwnd) const
{
    return std::find(m_paint.begin(), m_paint.end(), hwnd) != m_paint.end();
}

void MessageQueue::forgetWindowLocked(HWND hwnd)
{
    validateLocked(hwnd);
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        m_timers.end());
}

std::deque<std::shared_ptr<SentMessage>> MessageQueue::closeLocked()
{
    m_closed = true;
    m_timers.clear();
    m_paint.clear();
    m_posted.clear();
    m_batch.clear();
    m_batchedAtRefill = 0;
    // Both counts must go to zero with the batch, or countLocked would go on counting messages
    // that are gone.
    m_batched.store(0, std::memory_order_relaxed);
    m_input.clear();
    signal();
    // The unanswered sends are handed back, not dropped, because their senders wait until complete
    // marks them done.
    return takeSentLocked();
}

void MessageQueue::complete(SentMessage& sent, MRESULT result)
{
    if (!sent.replyTo)
        return;
    // This is the reply queue's mutex and it is not recursive, so the caller must not already hold
    // that queue's lock.
    auto guard = sent.replyTo->lock();
    sent.result = result;
    sent.done = true;
    sent.replyTo->signal();
}

} // namespace hx::win
