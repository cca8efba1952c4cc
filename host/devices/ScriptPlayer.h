// Plays a parsed event script against a clock: the first pump starts it, and
// each pump hands out every event whose time has come.
#pragma once

#include <halvix/host/PointerEvent.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace hx {

class ScriptPlayer {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds
    explicit ScriptPlayer(std::vector<PointerEvent> events, Clock clock = {});

    void pump(const std::function<void(const PointerEvent&)>& deliver);
    bool done() const { return m_next >= m_events.size(); }
    // The clock's time of the next event once started, else -1.
    std::int64_t nextDueMs() const { return m_started && !done() ? m_due : -1; }

    static std::int64_t steadyMs();

private:
    std::vector<PointerEvent> m_events;
    Clock m_clock;
    std::size_t m_next = 0;
    bool m_started = false;
    std::int64_t m_due = 0;
};

} // namespace hx
