// A wait for news from several places at once, for host calls that must
// return as soon as anything happens: 32-bit words that other threads or
// processes bump and wake (futex words, possibly in shared memory), a post
// of an event semaphore, and DosKillThread of the waiting thread. Nothing
// wakes the waiter in between: it sleeps until one of them or the deadline.
#pragma once

#include <halvix/kernel.h>

#include <chrono>
#include <cstdint>
#include <span>

namespace hx {

struct NewsWord {
    const std::uint32_t* word = nullptr;
    // The value seen before the caller last looked for news; any other
    // value is news.
    std::uint32_t seen = 0;
    // A word in memory shared with other processes.
    bool shared = false;
};

// The current value of a word, to be kept in NewsWord::seen.
std::uint32_t newsValue(const std::uint32_t* word);

// Bumps the word and wakes whoever waits for it.
void announceNews(std::uint32_t* word, bool shared);

enum class NewsWaitResult { News, Posted, Timeout };

// News when a word differs from its seen value, Posted when hev (0 for
// none) has a post, Timeout when the deadline passed first. A killed thread
// ends here. A semaphore that cannot be watched (a private one, a bad
// handle) is looked at only on entry.
NewsWaitResult waitForNews(std::span<const NewsWord> words, HEV hev, std::chrono::steady_clock::time_point deadline);

} // namespace hx
