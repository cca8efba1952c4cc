// Waiting for a condition with a deadline instead of a fixed sleep: the
// bound is generous, so a slow or loaded machine only makes a test slower,
// never wrong.
#pragma once

#include <chrono>
#include <functional>

namespace hx::test {

// True as soon as condition() holds, false when it still does not after
// limit; it is asked again every poll.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20),
    std::chrono::milliseconds poll = std::chrono::milliseconds(2));

} // namespace hx::test
