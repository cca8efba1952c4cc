// One list of a message queue (posted or input messages), in the order they
// came, with a count per message number: a look for a range of numbers that
// none of the queued messages has answers at once, whatever else is queued.
#pragma once

#include "MessageRing.h"

#include <halvix/window.h>

#include <cstddef>
#include <unordered_map>

namespace hx::win {

class MessageList {
public:
    std::size_t size() const { return m_items.size(); }
    void push(const QMSG& msg);
    void clear();
    // Trades contents, counts included, with another list: no message is
    // copied, whatever the length.
    void swap(MessageList& other) noexcept;

    // The first message for the filter (a window or 0, a range of numbers
    // as WinPeekMsg takes it); false when there is none. With remove it
    // leaves the list.
    bool take(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove);

    static bool matches(const QMSG& m, HWND filter, ULONG first, ULONG last);
    static bool inRange(ULONG msg, ULONG first, ULONG last);

private:
    // False when no queued message has a number in the range.
    bool mayHold(ULONG first, ULONG last) const;

    void forgetOne(ULONG msg);

    MessageRing m_items;
    // How often each number is queued now. A number whose count falls to 0
    // keeps its entry, so that a list that empties and fills again (one
    // thread posting, another taking) makes and frees no entries; they are
    // swept once they outnumber the others.
    std::unordered_map<ULONG, std::size_t> m_counts;
    std::size_t m_zeroCounts = 0;
};

} // namespace hx::win
