// The in-process record behind recentBeeps().
#pragma once

#include <halvix/host/Beeps.h>

#include <deque>
#include <mutex>

namespace hx {

class Prefix;

// Whether a beep lasts its duration ([System] BeepDelay of the prefix, or
// HALVIX_BEEP_DELAY, which wins).
bool beepWaits(const Prefix& prefix);

class BeepLog {
public:
    static BeepLog& instance();
    void add(Beep beep);
    std::vector<Beep> all() const;
    void clear();

private:
    // add() drops the oldest beep beyond this number, so a process that keeps beeping holds a
    // bounded record.
    static constexpr size_t MaxKept = 1024;
    BeepLog() = default;
    mutable std::mutex m_mutex;
    std::deque<Beep> m_beeps;
};

} // namespace hx
