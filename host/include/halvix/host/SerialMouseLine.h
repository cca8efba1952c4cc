// The emulated two-button serial mouse on a COM port configured "mouse" in
// [Devices]. Its line (the bytes the mouse has sent and not yet been read,
// its buttons, whether it is powered) lives in run/com<N>-mouse.state so
// that "halvix serial COMn ..." in another process reaches the port's
// owner. The mouse is powered while DTR and RTS are both on; it answers "M"
// when they rise after having dropped and sends nothing while unpowered.
#pragma once

#include <halvix/host/PointerEvent.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace hx {

class SharedRegion;
struct SerialMouseState;

struct SerialMouseSnapshot {
    bool powered = false;
    std::uint8_t buttons = 0; // bit 0 button 1, bit 1 button 2
    std::size_t queued = 0; // bytes sent and not yet read
    std::int32_t ownerPid = 0; // process that has the port open, 0 none
    std::uint32_t packets = 0;
};

class SerialMouseLine {
public:
    // The line of COMn of the current prefix.
    static std::unique_ptr<SerialMouseLine> forPort(int n);
    explicit SerialMouseLine(const std::filesystem::path& stateFile);
    ~SerialMouseLine();

    bool ok() const;
    // Sends the packets of one event; false when the mouse is not powered
    // or the event has no serial form (scroll).
    bool inject(const PointerEvent& event);
    SerialMouseSnapshot snapshot();

    // Port side.
    bool claim(std::int32_t pid); // false when another open holds the port
    void release(std::int32_t pid);
    void setPowered(bool on);
    std::size_t take(std::uint8_t* buf, std::size_t n);
    // How often bytes were sent so far; a read that found the line empty
    // after reading this waits for it to move (false at the deadline) and
    // ends there when its thread is killed.
    std::uint32_t sentCount() const;
    bool waitForSent(std::uint32_t seen, std::chrono::steady_clock::time_point deadline);

    // The three bytes of one packet (dy positive downward).
    static void encode(std::uint8_t buttons, int dx, int dy, std::uint8_t out[3]);

private:
    template <typename F> auto locked(F&& f);
    std::unique_ptr<SharedRegion> m_region;
    SerialMouseState* m_state = nullptr;
};

} // namespace hx
