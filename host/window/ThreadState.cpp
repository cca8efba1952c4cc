#include "ThreadState.h"

#include "WindowSystem.h"

#include <halvix/kernel.h>

namespace hx::win {

namespace {

// Makes the kernel's record of the thread before ours, so that ours is
// destroyed first at thread exit, while the kernel's calls still work.
struct KernelRecordFirst {
    KernelRecordFirst()
    {
        TIB* tib = nullptr;
        DosGetInfoBlocks(&tib, nullptr);
    }
};

} // namespace

ThreadState& ThreadState::current()
{
    thread_local KernelRecordFirst kernelFirst;
    thread_local ThreadState state;
    return state;
}

ThreadState::~ThreadState()
{
    // A thread that ends with its queue still open takes its windows along,
    // without messages: their procedures may need what the thread has left.
    if (queue)
        WindowSystem::instance().destroyQueue(*this, false);
    if (hab)
        WindowSystem::instance().removeAnchor(hab);
}

std::shared_ptr<MessageQueue> ThreadState::replyTarget()
{
    if (queue)
        return queue;
    if (!replyQueue)
        replyQueue = std::make_shared<MessageQueue>(0, 0, 1);
    return replyQueue;
}

} // namespace hx::win
