/*
 * Serves reads, writes and control calls for a COM port from a SerialMouseLine instead of
 * hardware. Opening claims the line for this process and closing releases it. Reads take bytes
 * from the line and, on the way, play any script events into it. The modem signals decide whether
 * the mouse has power, and a script does not advance until it has.
 */
#include "EmulatedMousePort.h"

#include <halvix/errors.h>
#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace hx {

namespace {
// How often a waiting read with a script looks whether its next event is due.
constexpr auto SCRIPT_STEP = std::chrono::milliseconds(5);
} // namespace

std::unique_ptr<EmulatedMousePort> EmulatedMousePort::open(int n, std::unique_ptr<ScriptPlayer> script, APIRET* rc)
{
    auto line = SerialMouseLine::forPort(n);
    if (!line->ok()) {
        *rc = ERROR_OPEN_FAILED;
        return nullptr;
    }
    if (!line->claim(static_cast<std::int32_t>(::getpid()))) {
        *rc = ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    *rc = 0;
    trace("com", "open COM%d mouse", n);
    return std::unique_ptr<EmulatedMousePort>(new EmulatedMousePort(n, std::move(line), std::move(script)));
}

EmulatedMousePort::EmulatedMousePort(int n, std::unique_ptr<SerialMouseLine> line, std::unique_ptr<ScriptPlayer> script)
    : m_port(n)
    , m_line(std::move(line))
    , m_script(std::move(script))
{
}

EmulatedMousePort::~EmulatedMousePort()
{
    close();
}

// The flag makes a second call harmless: the destructor calls this again after an explicit close,
// and the line must be released only once.
APIRET EmulatedMousePort::close()
{
    if (m_open) {
        m_line->release(static_cast<std::int32_t>(::getpid()));
        m_open = false;
    }
    return 0;
}

void EmulatedMousePort::playScript()
{
    // The script starts with the first read of a powered mouse, after the
    // identification, so that the set-up's discarding of input loses none.
    if (m_script && m_line->snapshot().powered)
        m_script->pump([&](const PointerEvent& e) { m_line->inject(e); });
}

APIRET EmulatedMousePort::readLine(BYTE* buf, ULONG cb, ULONG* actual, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    // A negative time-out counts as 0 here, and the loop below then returns after a single take.
    auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        playScript();
        // The count is read before the bytes are taken, so that bytes sent between the take and
        // the wait show as a change from this value.
        std::uint32_t seen = m_line->sentCount();
        *actual = static_cast<ULONG>(m_line->take(buf, cb));
        if (*actual > 0 || cb == 0 || timeoutMs < 0)
            return 0;
        auto now = clock::now();
        if (now >= deadline)
            return 0;
        bool scripted = m_script && !m_script->done();
        // With script events left, the wait is cut into 5 ms steps, because playScript runs only
        // in this loop: with 200 ms to go it wakes after 5 ms to look again. Without them it can
        // sleep until the deadline.
        m_line->waitForSent(seen, scripted ? std::min(deadline, now + SCRIPT_STEP) : deadline);
    }
}

APIRET EmulatedMousePort::writeLine(const BYTE*, ULONG cb, ULONG* actual)
{
    // The mouse takes no commands; what is sent is lost on the line.
    *actual = cb;
    return 0;
}

APIRET EmulatedMousePort::setBaud(unsigned rate)
{
    // A refused rate returns before the assignment, so the earlier one stays in force.
    if (rate < 110 || rate > 57600)
        return ERROR_INVALID_PARAMETER;
    m_baud = rate;
    return 0;
}

APIRET EmulatedMousePort::setLine(const LineControl& l)
{
    if (l.dataBits < 5 || l.dataBits > 8 || l.parity > 4 || l.stopBits > 2)
        return ERROR_INVALID_PARAMETER;
    m_lineControl = l;
    return 0;
}

APIRET EmulatedMousePort::setModem(BYTE on, BYTE off)
{
    // "off" is a mask of signals to keep, so raising a signal that it clears is a contradiction:
    // on 0x01 with off 0xFE is refused.
    if ((on & ~off & 0x03) != 0)
        return ERROR_INVALID_PARAMETER;
    // From 0x01, on 0x02 with off 0xFF gives 0x03 and the mouse has power; then on 0 with off 0xFD
    // gives 0x01 and the power goes.
    m_signals = static_cast<BYTE>((m_signals | on) & off & 0x03);
    bool powered = m_signals == 0x03;
    trace("com", "modem COM%d 0x%02x", m_port, m_signals);
    m_line->setPowered(powered);
    return 0;
}

APIRET EmulatedMousePort::baud(unsigned* out)
{
    *out = m_baud;
    return 0;
}

APIRET EmulatedMousePort::line(LineControl* out)
{
    *out = m_lineControl;
    return 0;
}

APIRET EmulatedMousePort::modemOutput(BYTE* out)
{
    *out = m_signals;
    return 0;
}

} // namespace hx
