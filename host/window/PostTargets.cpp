/*
 * A small cache from window handle to queue, in which handles with the same remainder replace each
 * other (5 and 9 share entry 1) and a changed removals count makes an entry miss.
 */
#include "PostTargets.h"

namespace hx::win {

MessageQueue* PostTargets::find(HWND hwnd, std::uint64_t removals) const
{
    const Entry& e = slot(hwnd);
    if (e.hwnd != hwnd || e.removals != removals)
        return nullptr;
    return e.queue.get();
}

void PostTargets::remember(HWND hwnd, std::uint64_t removals, std::shared_ptr<MessageQueue> queue)
{
    Entry& e = m_entries[hwnd % Entries];
    e.hwnd = hwnd;
    e.removals = removals;
    e.queue = std::move(queue);
}

} // namespace hx::win
