/*
 * Blocks a thread until one of several counter words changes, an event semaphore is posted, the
 * deadline passes or the thread is killed. Announcers raise a word and wake its futex; the waiter
 * compares each word with the value it saw earlier and sleeps on all of them in one futex_waitv
 * call. Because the kernel compares the values again before sleeping, a change between check and
 * sleep is not lost.
 */
#include <halvix/host/NewsWait.h>
#include <halvix/host/ThreadControl.h>

#include "EventSems.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <ctime>

namespace hx {

namespace {

// Two slots are kept for the kill word and the semaphore's post word, which leaves six for the
// caller.
constexpr std::size_t MaxWords = 8;

long futex(std::uint32_t* word, int op, std::uint32_t value)
{
    return ::syscall(SYS_futex, word, op, value, nullptr, nullptr, 0);
}

futex_waitv waiterFor(const std::uint32_t* word, std::uint32_t seen, bool shared)
{
    futex_waitv w {};
    w.val = seen;
    w.uaddr = reinterpret_cast<std::uintptr_t>(word);
    // The private flag must agree with the one used to wake: a private wait and a shared wake do
    // not meet.
    w.flags = FUTEX_32 | (shared ? 0 : FUTEX_PRIVATE_FLAG);
    return w;
}

// Registers the caller with a semaphore whose posts can be watched, for
// the length of the wait.
class SemaphoreWatch {
public:
    explicit SemaphoreWatch(HEV hev)
        : m_sem(hev ? EventSems::instance().get(hev) : nullptr)
    {
        if (m_sem) {
            // Counted before the watch begins, so that closing the handle is refused for the whole
            // wait.
            ++m_sem->waiters;
            m_word = m_sem->beginWatch();
        }
    }
    ~SemaphoreWatch()
    {
        if (!m_sem)
            return;
        // endWatch only pairs with a beginWatch that gave a word; a semaphore that cannot be
        // watched is still checked for posts, but does not wake the wait.
        if (m_word)
            m_sem->endWatch();
        --m_sem->waiters;
    }
    SemaphoreWatch(const SemaphoreWatch&) = delete;
    SemaphoreWatch& operator=(const SemaphoreWatch&) = delete;

    bool posted() const { return m_sem && m_sem->count() > 0; }
    const std::uint32_t* word() const { return m_word; }

private:
    std::shared_ptr<EventSem> m_sem;
    const std::uint32_t* m_word = nullptr;
};

} // namespace

std::uint32_t newsValue(const std::uint32_t* word)
{
    // atomic_ref needs a non-const object here; the word is only read.
    return std::atomic_ref(*const_cast<std::uint32_t*>(word)).load();
}

void announceNews(std::uint32_t* word, bool shared)
{
    // Raised before the wake, so a thread about to sleep on the old value is turned back by the
    // kernel.
    std::atomic_ref(*word).fetch_add(1);
    futex(word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX);
}

NewsWaitResult waitForNews(std::span<const NewsWord> words, HEV hev, std::chrono::steady_clock::time_point deadline)
{
    hostCallGate();
    if (words.size() > MaxWords - 2)
        words = words.first(MaxWords - 2);
    SemaphoreWatch semaphore(hev);
    std::uint32_t killed = 0;
    // Declared after the word it changes, so the scope ends before that word does.
    KillWakeScope wake([&killed] { announceNews(&killed, false); });
    const bool forever = deadline == std::chrono::steady_clock::time_point::max();
    auto sinceEpoch = deadline.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    // Splits the deadline into whole seconds and a remainder: 2.5 s becomes 2 and 500000000 ns.
    timespec until { static_cast<time_t>(seconds.count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count()) };
    // A wake, a changed value, a signal or a timeout all lead back to these checks, which alone
    // decide the result.
    for (;;) {
        std::array<futex_waitv, MaxWords> waiters {};
        std::size_t n = 0;
        waiters[n++] = waiterFor(&killed, newsValue(&killed), false);
        // The post word is read before the count is checked. A post after the check then differs
        // from the value read, and the sleep ends at once; the other order could miss it.
        if (const std::uint32_t* posts = semaphore.word())
            waiters[n++] = waiterFor(posts, newsValue(posts), true);
        if (semaphore.posted())
            return NewsWaitResult::Posted;
        for (const NewsWord& w : words) {
            if (newsValue(w.word) != w.seen)
                return NewsWaitResult::News;
            waiters[n++] = waiterFor(w.word, w.seen, w.shared);
        }
        // Comes after the kill word was read, so a kill from here on changes that word and keeps
        // the thread from sleeping.
        exitIfKilled();
        // Checked last, so news or a post already there wins over an expired deadline.
        if (std::chrono::steady_clock::now() >= deadline)
            return NewsWaitResult::Timeout;
        // steady_clock is CLOCK_MONOTONIC; the deadline is absolute.
        ::syscall(
            SYS_futex_waitv, waiters.data(), static_cast<unsigned>(n), 0u, forever ? nullptr : &until, CLOCK_MONOTONIC);
    }
}

} // namespace hx
