// One thread's message queue: separate lists for sent, posted and input
// messages, its timers and the windows waiting for WM_PAINT. Everything is
// behind the queue's own mutex, except the batch: the posted messages the
// owning thread has already moved out in one go, which it alone touches and
// hands out one by one without the lock, so that a busy reader and its
// posters do not meet on the lock at every message. The batch still counts
// against the posted list's capacity, and comes before the posted list.
#pragma once

#include "MessageList.h"

#include <halvix/window.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hx::win {

class MessageQueue;

// A WinSendMsg to a window of another thread, waiting for its answer.
struct SentMessage {
    enum class Kind { Message, Destroy };
    Kind kind = Kind::Message;
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = 0;
    MPARAM mp2 = 0;
    // Guarded by replyTo's mutex.
    MRESULT result = 0;
    bool done = false;
    std::shared_ptr<MessageQueue> replyTo;
};

class MessageQueue {
public:
    using Clock = std::chrono::steady_clock;
    // The default capacity of the posted and of the input list each.
    static constexpr std::size_t DefaultCapacity = 4096;
    static constexpr std::size_t CacheLine = 64;

    MessageQueue(TID tid, PID pid, std::size_t capacity);

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
    std::condition_variable& wakeup() { return m_wake; }

    // Takes lock() itself, and wakes the reader after letting it go, so
    // that the reader does not wake only to wait for the lock.
    bool post(const QMSG& msg, bool input);

    // The calls below expect the caller to hold lock().
    // The system shutdown's WM_QUIT: a full queue takes it all the same,
    // or a flooded program could never be told to end.
    bool postShutdownQuitLocked();
    bool pushSentLocked(std::shared_ptr<SentMessage> sent);
    bool hasSentLocked() const { return !m_sent.empty(); }
    std::deque<std::shared_ptr<SentMessage>> takeSentLocked();
    // The owning thread only, without lock(): the next message for the
    // filter from the batch; false when the batch has none or a sent
    // message waits (answering it comes first), and the caller goes on
    // under the lock.
    bool takeBatched(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove);
    // The next message for the filter, in the order posted, input, timer,
    // paint; false when there is none now. *nextTimer gets the time the
    // next timer is due (or Clock::time_point::max()).
    // The clock is read only when a timer is set.
    bool takeLocked(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, Clock::time_point* nextTimer);
    bool startTimerLocked(HWND hwnd, ULONG id, ULONG timeoutMs, Clock::time_point now);
    bool stopTimerLocked(HWND hwnd, ULONG id);
    void invalidateLocked(HWND hwnd);
    void validateLocked(HWND hwnd);
    bool isInvalidLocked(HWND hwnd) const;
    // Drops the timers and paint requests of a window that is gone.
    void forgetWindowLocked(HWND hwnd);
    ULONG countLocked() const { return ULONG(postedLocked() + m_input.size()); }
    // Ends the queue: every sender still waiting gets 0. The owning thread
    // only, as it empties the batch.
    std::deque<std::shared_ptr<SentMessage>> closeLocked();
    bool closedLocked() const { return m_closed; }
    // Grows with every change a reader may wait for.
    std::uint64_t changesLocked() const { return m_changes; }

    // Wakes the readers; the caller holds lock(). Without a waiter there is
    // nobody to wake, which spares a post the system call.
    void signal()
    {
        ++m_changes;
        if (m_waiters > 0)
            m_wake.notify_all();
    }
    // A reader about to wait counts itself in, under lock().
    void beginWaitLocked() { ++m_waiters; }
    void endWaitLocked() { --m_waiters; }

    // Answers a sent message and wakes its sender. Takes the sender's lock.
    static void complete(SentMessage& sent, MRESULT result);

    HMQ handle() const { return m_handle; }
    void setHandle(HMQ h) { m_handle = h; }
    TID tid() const { return m_tid; }
    PID pid() const { return m_pid; }
    std::thread::id thread() const { return m_thread; }

    // Shutdown cancellation; guarded by lock().
    bool cancelShutdownLocked() const { return m_cancelShutdown; }
    void setCancelShutdownLocked(bool c) { m_cancelShutdown = c; }

private:
    struct Timer {
        HWND hwnd;
        ULONG id;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    bool takeTimer(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, Clock::time_point now,
        Clock::time_point* nextTimer);
    bool takePaint(QMSG* out, HWND filter, ULONG first, ULONG last);
    // The owning thread, under lock(): the batch first, refilled from the
    // posted list when empty.
    bool takePosted(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove);
    std::size_t postedLocked() const { return m_posted.size() + m_batched.load(std::memory_order_relaxed); }
    bool postedFullLocked() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    MessageList m_posted;
    // The batch's length when last refilled, under lock(): as the batch
    // only shrinks until then, posters learn from it that there is room
    // without reading what the reader writes at every message.
    std::size_t m_batchedAtRefill = 0;
    MessageList m_input;
    std::vector<Timer> m_timers;
    std::vector<HWND> m_paint;
    std::size_t m_capacity;
    std::uint64_t m_changes = 0;
    int m_waiters = 0;
    bool m_closed = false;
    bool m_cancelShutdown = false;
    HMQ m_handle = 0;
    TID m_tid;
    PID m_pid;
    std::thread::id m_thread;

    // The reader's side, on cache lines of its own so that the posters'
    // writes above do not take them from it at every message.
    // The owning thread's alone; m_batched is its length for the others.
    alignas(CacheLine) MessageList m_batch;
    std::atomic<std::size_t> m_batched { 0 };
    // Whether m_sent holds anything; written under lock(), read by the
    // owning thread without it.
    std::atomic<bool> m_sentWaiting { false };
};

} // namespace hx::win
