// An event semaphore private to the process.
#pragma once

#include "EventSem.h"

#include <condition_variable>
#include <mutex>

namespace hx {

class PrivateEvent final : public EventSem {
public:
    explicit PrivateEvent(bool posted);

    APIRET post() override;
    APIRET reset(ULONG* count) override;
    ULONG count() const override;
    APIRET wait(ULONG timeout) override;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    ULONG m_count = 0;
};

} // namespace hx
