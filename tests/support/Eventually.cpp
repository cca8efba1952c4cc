/*
 * Polls a condition against a steady clock, so setting the system time during a test neither
 * shortens nor stretches the limit.
 */
#include "tests/support/Eventually.h"

#include <thread>

namespace hx::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition comes before the deadline check, so it is asked at least once even with a
    // limit of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace hx::test
