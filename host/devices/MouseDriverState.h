// Layout of run/mouse-driver.state. Plain data: it is mapped by several
// processes at once.
#pragma once

#include "EventRing.h"
#include "SharedRegion.h"

#include <halvix/mousedriver.h>

#include <cstdint>

namespace hx {

inline constexpr unsigned MOUSE_DRIVER_MAGIC = 0x4D445632; // "MDV2"

struct MouseDriverState {
    SharedHeader header;
    std::uint8_t mode;
    std::uint8_t scrollMode;
    std::uint8_t paramsSent;
    std::uint8_t tablesSent;
    std::uint8_t packetWritten;
    std::uint8_t buttons; // as last reported by a read
    std::uint8_t queuedButtons; // as they stand after the last queued transition
    std::uint8_t params[sizeof(ParameterPacket)];
    std::uint8_t tables[sizeof(ScrollTablePacket)];
    std::uint8_t written[sizeof(DriverPacket)];
    std::uint32_t semaphore;
    std::int32_t semaphorePid;
    std::uint32_t news; // a futex word: bumped by every event fed
    std::int64_t pendingDx;
    std::int64_t pendingDy;
    EventRing<std::uint8_t, 64> buttonQueue;
    EventRing<std::uint8_t, 64> scrollQueue;
    std::uint32_t reads;
    std::uint32_t events;
};

} // namespace hx
