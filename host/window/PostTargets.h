// The queues of the windows a thread has lately posted to, so that a stream
// of posts does not take the window tree's lock for every message. Each is
// good while no window has been removed since it was looked up: a window
// keeps its queue for life, and a handle names another window only after a
// removal.
#pragma once

#include "MessageQueue.h"

#include <halvix/types.h>

#include <array>
#include <cstdint>
#include <memory>

namespace hx::win {

class PostTargets {
public:
    // The queue of hwnd as looked up when the removals count was
    // `removals`; null when not known as of then.
    MessageQueue* find(HWND hwnd, std::uint64_t removals) const;
    // Keeps the queue alive while remembered.
    void remember(HWND hwnd, std::uint64_t removals, std::shared_ptr<MessageQueue> queue);

private:
    struct Entry {
        HWND hwnd = 0;
        std::uint64_t removals = 0;
        std::shared_ptr<MessageQueue> queue;
    };

    // One entry per handle's low bits: a thread posting to a few windows
    // in turn keeps them all.
    static constexpr std::size_t Entries = 4;
    const Entry& slot(HWND hwnd) const { return m_entries[hwnd % Entries]; }

    std::array<Entry, Entries> m_entries;
};

} // namespace hx::win
