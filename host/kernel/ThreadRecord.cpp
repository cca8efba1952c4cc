#include "ThreadRecord.h"

#include <halvix/host/ThreadControl.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

namespace hx {

ThreadRecord::ThreadRecord(ULONG ordinal_, bool created_)
    : ordinal(ordinal_)
    , created(created_)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    tib2.tib2_ultid = ordinal;
    tib.tib_ptib2 = &tib2;
    tib.tib_ordinal = ordinal;
    tib.tib_version = 20;
}

ThreadRecord::~ThreadRecord()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void ThreadRecord::kill()
{
    killed.store(true);
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    // A waker that finds its waiter's lock taken is asked again once the
    // waker lock was let go: the waiter may be registering or leaving, which
    // needs that lock, and whoever holds its own lock lets go of it soon.
    for (;;) {
        {
            std::lock_guard lock(m_wakerMutex);
            if (!m_waker || m_waker())
                break;
        }
        std::this_thread::yield();
    }
    resume();
}

ThreadRecord::Waker ThreadRecord::setWaker(Waker waker)
{
    std::lock_guard lock(m_wakerMutex);
    std::swap(m_waker, waker);
    return waker;
}

void ThreadRecord::resume()
{
    std::lock_guard lock(m_resumeMutex);
    m_suspended = false;
    m_resumed.notify_all();
}

void ThreadRecord::waitUntilResumed()
{
    std::unique_lock lock(m_resumeMutex);
    m_resumed.wait(lock, [this] { return !m_suspended; });
}

} // namespace hx
