// The second device of the pointing-device driver behind "MOUSE$", shared
// by every process of the prefix as a real driver is system-wide. Its state
// lives in run/mouse-driver.state, mapped by each process and guarded by a
// process-shared robust mutex (host/README.md, "Devices").
//
// Other processes feed it events ("halvix mouse", tests); the MOUSE$ handles
// read them back as driver packets and record what the server sent.
#pragma once

#include <halvix/host/PointerEvent.h>
#include <halvix/mousedriver.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace hx {

class SharedRegion;
struct MouseDriverState;

struct MouseDriverSnapshot {
    std::uint8_t mode = 0; // bit 0 the driver's, bits 1-3 the server's
    std::uint8_t scrollMode = 0;
    bool paramsSent = false;
    bool tablesSent = false;
    bool packetWritten = false;
    std::array<std::uint8_t, sizeof(ParameterPacket)> params {}; // last PNT_MOTIONPARAMS data
    std::array<std::uint8_t, sizeof(ScrollTablePacket)> tables {}; // last PNT_SCROLLTABLES data
    std::array<std::uint8_t, sizeof(DriverPacket)> written {}; // last PNT_WRITEPACKET parameter
    std::uint32_t semaphore = 0; // handle given with 0x79
    std::int32_t semaphorePid = 0;
    std::int64_t pendingDx = 0;
    std::int64_t pendingDy = 0;
    std::uint8_t buttons = 0; // as last reported
    unsigned buttonsQueued = 0;
    unsigned scrollsQueued = 0;
    std::uint32_t reads = 0;
    std::uint32_t events = 0;
};

// What one read takes out of the driver.
struct MouseDriverTake {
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    std::uint8_t buttons = 0;
    std::uint8_t scroll = 0;
    std::uint8_t mode = 0;
    // Motion taken while the mode bits are 0: it belongs to the ordinary
    // pointer, not to the packet.
    int ordinaryDx = 0;
    int ordinaryDy = 0;
};

class MouseDriver {
public:
    // The driver of the current prefix, mapped on first use.
    static MouseDriver& shared();
    explicit MouseDriver(const std::filesystem::path& stateFile);
    ~MouseDriver();

    bool ok() const;
    // Not ok because the filesystem has no room for the state file.
    bool diskFull() const;

    // Feeds one event; false when the queue is full or the state unusable.
    bool inject(const PointerEvent& event);
    MouseDriverSnapshot snapshot();
    // Back to the power-on state: mode 0, nothing sent, nothing pending.
    void reset();

    // Driver side, used by the MOUSE$ handles.
    MouseDriverTake take();
    void setMode(std::uint8_t serverBits, const std::uint8_t* written16);
    void setScrollMode(std::uint8_t mode);
    void setParams(const std::uint8_t* data16);
    void setTables(const std::uint8_t* data18);
    void setSemaphore(std::uint32_t hev, std::int32_t pid);
    // Bumped and woken (a futex word shared by the processes) by every
    // event fed, so that a waiting read returns as soon as there is one.
    const std::uint32_t* newsWord() const;

private:
    template <typename F> auto locked(F&& f);
    bool queueEvent(const PointerEvent& event);
    std::unique_ptr<SharedRegion> m_region;
    MouseDriverState* m_state = nullptr;
};

} // namespace hx
