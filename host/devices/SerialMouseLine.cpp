/*
 * Emulates the line of a serial mouse: pointer events become three-byte packets in a shared ring,
 * which a port's reader empties. The state lives in a mapped region whose lock guards the fields,
 * while the counter of sent data can also be read and waited on without it. A port is claimed
 * first and then powered, and inject refuses events until it is. If the region could not be
 * opened, m_state is null and the methods return a neutral result.
 */
#include <halvix/host/Prefix.h>
#include <halvix/host/SerialMouseLine.h>

#include "EventRing.h"
#include "SharedRegion.h"

#include <halvix/host/ThreadControl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace hx {

inline constexpr unsigned SERIAL_MOUSE_MAGIC = 0x534D4C31; // "SML1"

struct SerialMouseState {
    SharedHeader header;
    std::uint8_t powered;
    std::uint8_t buttons;
    std::int32_t ownerPid;
    std::uint32_t packets;
    // Advanced whenever bytes join the line; a waiting read sleeps on it.
    std::uint32_t sent;
    EventRing<std::uint8_t, 4096> bytes;
};

namespace {

// Signal 0 only tests for existence, and EPERM means the process exists but belongs to someone
// else. The pid > 0 test matters because kill gives zero and negative values a meaning for groups
// of processes.
bool alive(std::int32_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool sendPacket(SerialMouseState& s, int dx, int dy)
{
    std::uint8_t p[3];
    SerialMouseLine::encode(s.buttons, dx, dy, p);
    // Room is checked for the whole packet before the first push, so a full ring never holds part
    // of one.
    if (s.bytes.count + 3 > 4096)
        return false;
    for (std::uint8_t b : p)
        s.bytes.push(b);
    ++s.packets;
    // Atomic because sentCount reads this word without the region's lock.
    std::atomic_ref(s.sent).fetch_add(1);
    return true;
}

bool sendButtons(SerialMouseState& s, std::uint8_t buttons)
{
    s.buttons = buttons;
    return sendPacket(s, 0, 0);
}

// Splits a long move: 300, -10 goes out as 127, -10 then 127, 0 then 46, 0. If the ring fills
// midway, the packets already queued stay and the result is false. A move of 0, 0 sends nothing
// and succeeds.
bool sendMove(SerialMouseState& s, int dx, int dy)
{
    // One packet carries at most -128 to 127 on each axis.
    bool ok = true;
    while (ok && (dx != 0 || dy != 0)) {
        int sx = std::clamp(dx, -128, 127);
        int sy = std::clamp(dy, -128, 127);
        ok = sendPacket(s, sx, sy);
        dx -= sx;
        dy -= sy;
    }
    return ok;
}

std::uint8_t bitOf(int button)
{
    return button == 1 ? 1 : 2;
}

} // namespace

// The first byte carries the buttons and the top two bits of each axis, the others the low six
// bits; only the first has 0x40 set, which lets a reader find packet starts. Button 1 with dx -1
// and dy 5 gives 0x63, 0x3F, 0x05.
void SerialMouseLine::encode(std::uint8_t buttons, int dx, int dy, std::uint8_t out[3])
{
    auto x = static_cast<std::uint8_t>(dx);
    auto y = static_cast<std::uint8_t>(dy);
    out[0] = static_cast<std::uint8_t>(
        0x40 | ((buttons & 1) ? 0x20 : 0) | ((buttons & 2) ? 0x10 : 0) | ((y >> 4) & 0x0C) | ((x >> 6) & 0x03));
    out[1] = x & 0x3F;
    out[2] = y & 0x3F;
}

std::unique_ptr<SerialMouseLine> SerialMouseLine::forPort(int n)
{
    return std::make_unique<SerialMouseLine>(Prefix::current().runtimePath("com" + std::to_string(n) + "-mouse.state"));
}

SerialMouseLine::SerialMouseLine(const std::filesystem::path& stateFile)
    : m_region(std::make_unique<SharedRegion>(stateFile, sizeof(SerialMouseState), SERIAL_MOUSE_MAGIC))
{
    if (m_region->ok())
        m_state = static_cast<SerialMouseState*>(m_region->base());
}

SerialMouseLine::~SerialMouseLine() = default;

bool SerialMouseLine::ok() const
{
    return m_state != nullptr;
}

// Runs f under the region's lock. Callers check m_state first, since it is dereferenced here.
template <typename F> auto SerialMouseLine::locked(F&& f)
{
    std::lock_guard guard(*m_region);
    return f(*m_state);
}

bool SerialMouseLine::inject(const PointerEvent& e)
{
    if (!m_state)
        return false;
    bool sent = locked([&](SerialMouseState& s) {
        if (!s.powered)
            return false;
        switch (e.kind) {
        case PointerEvent::Kind::Move:
            return sendMove(s, e.dx, e.dy);
        case PointerEvent::Kind::Press:
            return sendButtons(s, s.buttons | bitOf(e.button));
        case PointerEvent::Kind::Release:
            return sendButtons(s, s.buttons & ~bitOf(e.button));
        case PointerEvent::Kind::Click:
            // Two packets, down then up, so the reader sees the button change both ways.
            return sendButtons(s, s.buttons | bitOf(e.button)) && sendButtons(s, s.buttons & ~bitOf(e.button));
        case PointerEvent::Kind::Chord:
            return sendButtons(s, s.buttons | 3) && sendButtons(s, s.buttons & ~3);
        case PointerEvent::Kind::Wait:
            return true;
        // The packet has no field for scrolling, so the event is refused.
        case PointerEvent::Kind::Scroll:
            return false;
        }
        return false;
    });
    // Waking comes after the lock is released, so a woken reader can take it at once.
    wakeChangeWaiters(m_state->sent);
    return sent;
}

std::uint32_t SerialMouseLine::sentCount() const
{
    return m_state ? std::atomic_ref(m_state->sent).load() : 0;
}

// Read sentCount before looking for bytes and pass that value as seen; data arriving in between
// then differs from it and is not slept through.
bool SerialMouseLine::waitForSent(std::uint32_t seen, std::chrono::steady_clock::time_point deadline)
{
    return m_state && waitForChange(m_state->sent, seen, deadline);
}

SerialMouseSnapshot SerialMouseLine::snapshot()
{
    SerialMouseSnapshot out;
    if (!m_state)
        return out;
    locked([&](SerialMouseState& s) {
        out.powered = s.powered;
        out.buttons = s.buttons;
        out.queued = s.bytes.count;
        out.ownerPid = s.ownerPid;
        out.packets = s.packets;
        return 0;
    });
    return out;
}

bool SerialMouseLine::claim(std::int32_t pid)
{
    if (!m_state)
        return false;
    return locked([&](SerialMouseState& s) {
        // A living owner keeps the port, even against a second claim with its own pid.
        if (s.ownerPid != 0 && alive(s.ownerPid))
            return false;
        // A port left by a dead owner starts over, unpowered.
        s.ownerPid = pid;
        s.powered = 0;
        s.buttons = 0;
        s.bytes.clear();
        return true;
    });
}

void SerialMouseLine::release(std::int32_t pid)
{
    if (!m_state)
        return;
    locked([&](SerialMouseState& s) {
        // Only the owner's pid frees the port, so a late release cannot take it from a new owner.
        if (s.ownerPid == pid) {
            s.ownerPid = 0;
            s.powered = 0;
            s.bytes.clear();
        }
        return 0;
    });
}

void SerialMouseLine::setPowered(bool on)
{
    if (!m_state)
        return;
    locked([&](SerialMouseState& s) {
        // Only the change from off to on restarts the line: old bytes go, and 'M' is the first
        // byte read, ahead of all packets. Setting on again keeps what is queued.
        if (on && !s.powered) {
            s.bytes.clear();
            s.buttons = 0;
            s.bytes.push('M');
            std::atomic_ref(s.sent).fetch_add(1);
        } else if (!on) {
            s.bytes.clear();
        }
        s.powered = on ? 1 : 0;
        return 0;
    });
}

std::size_t SerialMouseLine::take(std::uint8_t* buf, std::size_t n)
{
    if (!m_state)
        return 0;
    return locked([&](SerialMouseState& s) {
        std::size_t got = 0;
        // The room test comes first, so no byte is popped without a place to put it. An empty line
        // gives 0 at once, without waiting.
        while (got < n && s.bytes.pop(&buf[got]))
            ++got;
        return got;
    });
}

} // namespace hx
