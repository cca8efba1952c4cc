// The window-system state of one thread: its anchor block, its queue, its
// last error and the queues it posts to.
#pragma once

#include "MessageQueue.h"
#include "PostTargets.h"

#include <halvix/types.h>

#include <memory>

namespace hx::win {

struct ThreadState {
    HAB hab = 0;
    std::shared_ptr<MessageQueue> queue;
    ULONG lastError = 0;
    // Where answers to this thread's cross-thread sends arrive when the
    // thread has no queue of its own.
    std::shared_ptr<MessageQueue> replyQueue;
    PostTargets postTargets;

    ~ThreadState();

    static ThreadState& current();
    std::shared_ptr<MessageQueue> replyTarget();
};

// Sets the calling thread's last error; returns the value to give back.
template <typename R> R fail(ULONG error, R result)
{
    ThreadState::current().lastError = error;
    return result;
}

} // namespace hx::win
