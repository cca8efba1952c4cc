// A named event semaphore shared by every process of the prefix: a small
// file of the runtime directory, mapped by each user, whose post count is
// changed only by atomic operations and waited for with a futex. No lock is
// ever held across processes, so a process killed at any point leaves the
// semaphore usable.
#pragma once

#include "EventSem.h"
#include "RuntimeFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hx {

class SharedEvent final : public EventSem {
public:
    // name: the full "\SEM32\..." name.
    static std::shared_ptr<SharedEvent> create(const std::string& name, bool posted, APIRET* rc);
    static std::shared_ptr<SharedEvent> open(const std::string& name, APIRET* rc);
    ~SharedEvent() override;

    APIRET post() override;
    APIRET reset(ULONG* count) override;
    ULONG count() const override;
    APIRET wait(ULONG timeout) override;
    const std::uint32_t* beginWatch() override;
    void endWatch() override;

private:
    struct Block {
        std::uint32_t magic;
        std::uint32_t count;
        // Bumped by every post; waiters sleep on it.
        std::uint32_t sequence;
        // Threads waiting now, in all processes; posts skip the wake-up
        // when there are none. A process killed in a wait leaves it too
        // high, which costs only needless wake-ups.
        std::uint32_t waiters;
    };

    SharedEvent() = default;
    APIRET map(bool initialise, bool posted);
    void wakeAll();

    RuntimeFile m_file;
    Block* m_block = nullptr;
};

} // namespace hx
