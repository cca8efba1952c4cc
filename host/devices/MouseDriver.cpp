#include <halvix/host/MouseDriver.h>
#include <halvix/host/NewsWait.h>
#include <halvix/host/Prefix.h>

#include "MouseDriverState.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace hx {

namespace {

// Takes as much as fits into 16 bits and leaves the rest for later reads: of 40000 pending counts,
// 32767 go out now and 7233 stay.
std::int16_t takeClamped(std::int64_t* pending)
{
    std::int64_t part = std::clamp<std::int64_t>(*pending, -32768, 32767);
    *pending -= part;
    return static_cast<std::int16_t>(part);
}

// Unlike takeClamped this leaves nothing pending; what exceeds a million counts either way is
// dropped. The clamp also keeps the value within an int.
int takeAll(std::int64_t* pending)
{
    int all = static_cast<int>(std::clamp<std::int64_t>(*pending, -1000000, 1000000));
    *pending = 0;
    return all;
}

// The buttons of one read: queued transitions are merged as long as none
// undoes a change of this read, so that a press and its release reach the
// reader in two reads while two presses (a chord) arrive together.
std::uint8_t takeButtons(MouseDriverState& s)
{
    std::uint8_t current = s.buttons;
    std::uint8_t wentDown = 0;
    std::uint8_t wentUp = 0;
    std::uint8_t next = 0;
    // Peek comes before pop so that a state which must wait for the next read stays queued. Queued
    // 1 then 0 (a click) returns 1 now and 0 at the next read; queued 1 then 3 returns 3 at once.
    while (s.buttonQueue.peek(&next)) {
        std::uint8_t down = next & ~current;
        std::uint8_t up = current & ~next;
        if ((down & wentUp) || (up & wentDown))
            break;
        s.buttonQueue.pop(&next);
        wentDown |= down;
        wentUp |= up;
        current = next;
    }
    return current;
}

constexpr std::uint8_t buttonBit(int button)
{
    return button == 1 ? 1 : 2;
}

} // namespace

MouseDriver& MouseDriver::shared()
{
    static MouseDriver driver(Prefix::current().runtimePath("mouse-driver.state"));
    return driver;
}

MouseDriver::MouseDriver(const std::filesystem::path& stateFile)
    : m_region(std::make_unique<SharedRegion>(stateFile, sizeof(MouseDriverState), MOUSE_DRIVER_MAGIC))
{
    if (m_region->ok())
        m_state = static_cast<MouseDriverState*>(m_region->base());
}

MouseDriver::~MouseDriver() = default;

bool MouseDriver::ok() const
{
    return m_state != nullptr;
}

bool MouseDriver::diskFull() const
{
    return m_region->diskFull();
}

// Callers check m_state first, since it is dereferenced here. The return type is deduced, so this
// definition has to stand above its first use.
template <typename F> auto MouseDriver::locked(F&& f)
{
    std::lock_guard guard(*m_region);
    return f(*m_state);
}

const std::uint32_t* MouseDriver::newsWord() const
{
    return m_state ? &m_state->news : nullptr;
}

bool MouseDriver::inject(const PointerEvent& event)
{
    if (!m_state)
        return false;
    bool taken = queueEvent(event);
    // Announced after the lock is released, so a woken reader does not run into it. A refused
    // event announces nothing.
    if (taken)
        announceNews(&m_state->news, true);
    return taken;
}

bool MouseDriver::queueEvent(const PointerEvent& event)
{
    return locked([&](MouseDriverState& s) {
        ++s.events;
        auto queue = [&](std::uint8_t buttons) {
            s.queuedButtons = buttons;
            return s.buttonQueue.push(buttons);
        };
        switch (event.kind) {
        case PointerEvent::Kind::Move:
            s.pendingDx += event.dx;
            s.pendingDy += event.dy;
            return true;
        case PointerEvent::Kind::Press:
            return queue(s.queuedButtons | buttonBit(event.button));
        case PointerEvent::Kind::Release:
            return queue(s.queuedButtons & ~buttonBit(event.button));
        case PointerEvent::Kind::Click:
            return queue(s.queuedButtons | buttonBit(event.button))
                && queue(s.queuedButtons & ~buttonBit(event.button));
        case PointerEvent::Kind::Chord:
            return queue(s.queuedButtons | 3) && queue(s.queuedButtons & ~3);
        case PointerEvent::Kind::Scroll:
            return s.scrollQueue.push(event.scroll);
        case PointerEvent::Kind::Wait:
            return true;
        }
        return false;
    });
}

// Copies everything under one lock, so the fields belong to the same moment. Nothing is consumed.
MouseDriverSnapshot MouseDriver::snapshot()
{
    MouseDriverSnapshot out;
    if (!m_state)
        return out;
    locked([&](MouseDriverState& s) {
        out.mode = s.mode;
        out.scrollMode = s.scrollMode;
        out.paramsSent = s.paramsSent;
        out.tablesSent = s.tablesSent;
        out.packetWritten = s.packetWritten;
        std::memcpy(out.params.data(), s.params, sizeof s.params);
        std::memcpy(out.tables.data(), s.tables, sizeof s.tables);
        std::memcpy(out.written.data(), s.written, sizeof s.written);
        out.semaphore = s.semaphore;
        out.semaphorePid = s.semaphorePid;
        out.pendingDx = s.pendingDx;
        out.pendingDy = s.pendingDy;
        out.buttons = s.buttons;
        out.buttonsQueued = s.buttonQueue.count;
        out.scrollsQueued = s.scrollQueue.count;
        out.reads = s.reads;
        out.events = s.events;
        return 0;
    });
    return out;
}

void MouseDriver::reset()
{
    if (!m_state)
        return;
    locked([](MouseDriverState& s) {
        // Everything after the header, except the news word that waiting
        // readers watch without the lock.
        auto* bytes = reinterpret_cast<unsigned char*>(&s);
        constexpr std::size_t first = sizeof(SharedHeader);
        constexpr std::size_t news = offsetof(MouseDriverState, news);
        std::memset(bytes + first, 0, news - first);
        // The second part starts right behind the news word and runs to the end of the structure,
        // so a field added on either side of it is cleared too.
        std::memset(bytes + news + sizeof s.news, 0, sizeof s - news - sizeof s.news);
        return 0;
    });
}

MouseDriverTake MouseDriver::take()
{
    MouseDriverTake out;
    if (!m_state)
        return out;
    locked([&](MouseDriverState& s) {
        ++s.reads;
        out.mode = s.mode;
        bool active = (s.mode & DRIVER_MODE_SERVER_BITS) != 0;
        if (active) {
            out.dx = takeClamped(&s.pendingDx);
            out.dy = takeClamped(&s.pendingDy);
            s.buttons = takeButtons(s);
        } else {
            out.ordinaryDx = takeAll(&s.pendingDx);
            out.ordinaryDy = takeAll(&s.pendingDy);
            s.buttonQueue.clear();
            s.buttons = 0;
        }
        out.buttons = s.buttons;
        if (active || s.scrollMode != 0)
            s.scrollQueue.pop(&out.scroll);
        else
            s.scrollQueue.clear();
        return 0;
    });
    return out;
}

void MouseDriver::setMode(std::uint8_t serverBits, const std::uint8_t* written16)
{
    if (!m_state)
        return;
    locked([&](MouseDriverState& s) {
        s.mode = static_cast<std::uint8_t>((s.mode & DRIVER_MODE_DRIVERS_BIT) | (serverBits & DRIVER_MODE_SERVER_BITS));
        std::memcpy(s.written, written16, sizeof s.written);
        s.packetWritten = 1;
        return 0;
    });
}

void MouseDriver::setScrollMode(std::uint8_t mode)
{
    if (m_state)
        locked([&](MouseDriverState& s) { return s.scrollMode = mode; });
}

void MouseDriver::setParams(const std::uint8_t* data16)
{
    if (!m_state)
        return;
    locked([&](MouseDriverState& s) {
        std::memcpy(s.params, data16, sizeof s.params);
        return s.paramsSent = 1;
    });
}

void MouseDriver::setTables(const std::uint8_t* data18)
{
    if (!m_state)
        return;
    locked([&](MouseDriverState& s) {
        std::memcpy(s.tables, data18, sizeof s.tables);
        return s.tablesSent = 1;
    });
}

void MouseDriver::setSemaphore(std::uint32_t hev, std::int32_t pid)
{
    if (!m_state)
        return;
    locked([&](MouseDriverState& s) {
        s.semaphore = hev;
        s.semaphorePid = pid;
        return 0;
    });
}

} // namespace hx
