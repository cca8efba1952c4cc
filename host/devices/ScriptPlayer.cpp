/*
 * Releases script events as their time comes, with wait entries moving the due time instead of
 * being delivered. It has no thread or timer, so events move only when pump is called.
 */
#include "ScriptPlayer.h"

#include <chrono>

namespace hx {

std::int64_t ScriptPlayer::steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ScriptPlayer::ScriptPlayer(std::vector<PointerEvent> events, Clock clock)
    : m_events(std::move(events))
    , m_clock(clock ? std::move(clock) : Clock(&ScriptPlayer::steadyMs))
{
}

void ScriptPlayer::pump(const std::function<void(const PointerEvent&)>& deliver)
{
    std::int64_t now = m_clock();
    if (!m_started) {
        m_started = true;
        m_due = now;
    }
    while (m_next < m_events.size() && now >= m_due) {
        const PointerEvent& e = m_events[m_next++];
        // Waits add to the due time, not to now, so late pumps cause no drift. Started at 1000,
        // "wait 500" gives 1500; a pump at 1700 delivers the next event, and a following "wait
        // 100" gives 1600, already past.
        if (e.kind == PointerEvent::Kind::Wait)
            m_due += e.ms;
        else
            deliver(e);
    }
}

} // namespace hx
