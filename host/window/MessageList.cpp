/*
 * Keeps queued messages in a ring, with a count per message number beside it that lets take give
 * up without a scan. Whatever adds to or removes from the ring must change the counts too, as push
 * and take do. There is no locking here, so callers must keep threads apart.
 */
#include "MessageList.h"

#include <algorithm>
#include <utility>

namespace hx::win {

namespace {

// Ranges up to this many numbers are answered from their counts one by one;
// wider ones from the numbers queued.
constexpr ULONG NarrowRange = 64;
// Numbers no longer queued are swept from the counts beyond this many.
constexpr std::size_t SweepAt = 64;

} // namespace

void MessageList::push(const QMSG& msg)
{
    m_items.push(msg);
    auto [count, made] = m_counts.try_emplace(msg.msg, 0);
    // An entry found at 0 was tallied in m_zeroCounts and leaves that tally; a new one never was
    // in it.
    if (!made && count->second == 0)
        --m_zeroCounts;
    ++count->second;
}

void MessageList::clear()
{
    m_items.clear();
    m_counts.clear();
    m_zeroCounts = 0;
}

void MessageList::swap(MessageList& other) noexcept
{
    m_items.swap(other.m_items);
    m_counts.swap(other.m_counts);
    std::swap(m_zeroCounts, other.m_zeroCounts);
}

void MessageList::forgetOne(ULONG msg)
{
    // The number must be queued: its entry is used without a check.
    if (--m_counts.find(msg)->second != 0)
        return;
    // Sweeps only when zeros are also more than half: 65 zeros among 129 entries are swept, among
    // 130 they stay.
    if (++m_zeroCounts > SweepAt && m_zeroCounts * 2 > m_counts.size()) {
        std::erase_if(m_counts, [](const auto& entry) { return entry.second == 0; });
        m_zeroCounts = 0;
    }
}

bool MessageList::inRange(ULONG msg, ULONG first, ULONG last)
{
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return msg >= first && msg <= last;
    // A reversed range selects what lies outside (last, first).
    return msg >= first || msg <= last;
}

bool MessageList::matches(const QMSG& m, HWND filter, ULONG first, ULONG last)
{
    return (filter == 0 || m.hwnd == filter) && inRange(m.msg, first, last);
}

bool MessageList::mayHold(ULONG first, ULONG last) const
{
    if (m_items.empty())
        return false;
    // True only means that the messages have to be searched.
    if ((first == 0 && last == 0) || first > last)
        return true;
    if (last - first < NarrowRange) {
        for (ULONG n = first;; ++n) {
            auto count = m_counts.find(n);
            if (count != m_counts.end() && count->second > 0)
                return true;
            // Leaving on equality lets last be the largest ULONG, where n <= last would never turn
            // false.
            if (n == last)
                return false;
        }
    }
    return std::any_of(m_counts.begin(), m_counts.end(),
        [&](const auto& entry) { return entry.second > 0 && inRange(entry.first, first, last); });
}

bool MessageList::take(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove)
{
    // The window filter is not considered here, so the search may still find nothing.
    if (!mayHold(first, last))
        return false;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const QMSG& m = m_items.at(i);
        if (!matches(m, filter, first, last))
            continue;
        *out = m;
        if (remove) {
            // Done before the erase, because m may refer to the slot being removed.
            forgetOne(m.msg);
            m_items.erase(i);
        }
        return true;
    }
    return false;
}

} // namespace hx::win
