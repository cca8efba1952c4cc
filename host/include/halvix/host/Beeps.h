// What DosBeep was asked to play, kept in the process so that tests can see
// it (the trace shows it too, as "beep FREQUENCY DURATION").
#pragma once

#include <halvix/types.h>

#include <vector>

namespace hx {

struct Beep {
    ULONG frequency = 0;
    ULONG duration = 0;
    bool operator==(const Beep&) const = default;
};

// The beeps of the process since the last clearBeeps(), oldest first (the
// most recent 1024 are kept).
std::vector<Beep> recentBeeps();
void clearBeeps();

} // namespace hx
