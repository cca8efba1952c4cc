/*
 * Serves the mouse driver's handle: ioctl checks the category and buffer sizes, then hands
 * packets, tables and words to the shared MouseDriver. A packet read pumps the source into the
 * driver, takes what gathered there and waits if that holds no news. m_sourceLock guards the
 * source, which close drops while the handle itself lives on. Open handles are also listed
 * process-wide, so that a mode still set at the end of the process is given back.
 */
#include "MouseDevice.h"

#include <halvix/devices.h>
#include <halvix/mousedriver.h>
#include <halvix/kernel.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/OrdinaryPointer.h>
#include <halvix/host/NewsWait.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/ProcessExit.h>
#include <halvix/host/Trace.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <span>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace hx {

namespace {

// Status word: the second device is served.
constexpr USHORT STATUS_SECOND_DEVICE = 0x0001;

std::string hexBytes(const BYTE* bytes, std::size_t n)
{
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// The caller's buffers need not be aligned for the records: they are
// copied in and out whole.
template <typename Record> Record recordAt(const void* bytes)
{
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

template <typename Record> void putRecord(void* bytes, const Record& record)
{
    std::memcpy(bytes, &record, sizeof record);
}

// A null buffer fails whatever its length, and a larger one than needed passes. The handlers rely
// on this check and copy whole records without one of their own.
bool room(const void* p, ULONG have, ULONG need)
{
    return p != nullptr && have >= need;
}

constexpr int DefaultReadWaitMs = 30;
constexpr int LongestReadWaitMs = 200;

// The handles open in this process, given back when it ends.
struct OpenHandles {
    // Held for the whole walk at exit, so a destructor on another thread waits until giveBack is
    // done with its device. giveBack takes m_sourceLock inside it; taking the two in the opposite
    // order could deadlock.
    std::mutex lock;
    std::set<MouseDevice*> devices;
};

OpenHandles& openHandles()
{
    // Never destroyed: the end of the process walks it after main.
    static auto* handles = new OpenHandles;
    static std::once_flag atExit;
    // One exit handler serves every handle, however often the driver is opened.
    std::call_once(atExit, [] {
        atProcessExit([] {
            std::lock_guard guard(handles->lock);
            for (MouseDevice* device : handles->devices)
                device->giveBack();
        });
    });
    return *handles;
}

// The driver's semaphore through which whoever changes the settings tells
// the server, so that the server can open it by name and `halvix sem post`
// can post it. Made at the first open of the driver and kept until the
// process ends: the server opens the driver anew for each turn, and a post
// that falls between two turns must stay pending for the next one.
void keepSettingsChangedSemaphore()
{
    static std::mutex lock;
    static HEV kept = 0;
    std::lock_guard guard(lock);
    if (kept)
        return;
    // Created unposted. When the name exists already, the existing semaphore is opened instead, so
    // both sides share one.
    APIRET rc = DosCreateEventSem(DRIVER_EVENT_SEM_NAME, &kept, DC_SEM_SHARED, FALSE);
    if (rc == ERROR_DUPLICATE_NAME)
        rc = DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &kept);
    // Back to 0 after a failure, so that the next open of the driver tries again.
    if (rc != NO_ERROR)
        kept = 0;
}

} // namespace

int MouseDevice::readWaitSetting()
{
    return static_cast<int>(
        Prefix::current().settingInt("Devices", "ReadWait", DefaultReadWaitMs, 0, LongestReadWaitMs));
}

MouseDevice::MouseDevice(MouseDriver& driver, std::unique_ptr<PointerSource> source)
    : m_driver(driver)
    , m_source(std::move(source))
    , m_readWaitMs(readWaitSetting())
{
    {
        OpenHandles& handles = openHandles();
        std::lock_guard guard(handles.lock);
        handles.devices.insert(this);
    }
    trace("mouse", "open %d", m_source->usable() ? 1 : 0);
    keepSettingsChangedSemaphore();
}

MouseDevice::~MouseDevice()
{
    OpenHandles& handles = openHandles();
    std::lock_guard guard(handles.lock);
    handles.devices.erase(this);
}

void MouseDevice::giveBack()
{
    // Runs from the exit walk with the handle list locked. A device whose last written mode has no
    // server bits leaves the driver alone. The source may be gone already, since close does not
    // clear m_lastMode.
    std::lock_guard guard(m_sourceLock);
    if ((m_lastMode & DRIVER_MODE_SERVER_BITS) == 0)
        return;
    m_lastMode = 0;
    // The driver gets the last written packet again with only its mode byte changed: the server
    // bits go and the other fields stay as they were.
    m_lastWritten[offsetof(DriverPacket, mode)] &= DRIVER_MODE_DRIVERS_BIT;
    m_driver.setMode(0, m_lastWritten.data());
    trace("mouse", "mode 0x00 given back at exit");
    if (m_source)
        m_source->modeChanged(false);
}

// Plain reads and writes are refused with a count of 0; packets travel through ioctl.
APIRET MouseDevice::read(void*, ULONG, ULONG* actual)
{
    if (actual)
        *actual = 0;
    return ERROR_INVALID_FUNCTION;
}

APIRET MouseDevice::write(const void*, ULONG, ULONG* actual)
{
    if (actual)
        *actual = 0;
    return ERROR_INVALID_FUNCTION;
}

APIRET MouseDevice::close()
{
    trace("mouse", "close");
    {
        // Waits for a pump or mode change in progress before the source is destroyed. Later calls
        // find it null: a status query fails and packets lack the driver's bit.
        std::lock_guard guard(m_sourceLock);
        m_source.reset();
    }
    return 0;
}

void MouseDevice::pumpSource()
{
    std::lock_guard guard(m_sourceLock);
    if (!m_source)
        return;
    // The mode comes from the shared driver, not from m_lastMode, which knows only what this
    // handle wrote.
    MouseDriverSnapshot s = m_driver.snapshot();
    m_source->pump(m_driver, (s.mode & DRIVER_MODE_SERVER_BITS) != 0, s.scrollMode != 0);
}

void MouseDevice::moveOrdinaryPointer(int dx, int dy)
{
    if ((dx == 0 && dy == 0) || !m_source || !m_source->drivesOrdinaryPointer())
        return;
    // Device counts grow downward, the desktop's upward.
    if (OrdinaryPointer* pointer = ordinaryPointer())
        pointer->moveBy(dx, -dy);
}

MouseDriverTake MouseDevice::takeEvents()
{
    // Pumping comes first, so that input already waiting at the source is part of this take.
    pumpSource();
    MouseDriverTake t = m_driver.take();
    moveOrdinaryPointer(t.ordinaryDx, t.ordinaryDy);
    return t;
}

bool MouseDevice::newsIn(const MouseDriverTake& t) const
{
    // Buttons are a state, not a count: one held since the last packet is no news, but its release
    // is. Motion meant for the ordinary pointer does not end the wait either.
    return t.dx != 0 || t.dy != 0 || t.scroll != 0 || t.buttons != m_lastButtons;
}

// A read with nothing to report waits for news up to ReadWait: the server
// reads back to back after an event, so a wait here lets that run of reads
// span a pause of the hand instead of taking no time at all.
APIRET MouseDevice::readPacket(BYTE* data, ULONG* dataLen)
{
    // Set once, before the loop, so that repeated wake-ups cannot stretch the read beyond
    // ReadWait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readWaitMs);
    MouseDriverTake t;
    for (;;) {
        // The words are sampled before the take. Input that arrives between the take and the wait
        // then differs from the sampled value and ends the wait; sampled afterwards, it could go
        // unnoticed until the deadline.
        std::array<NewsWord, 2> words;
        std::size_t n = 0;
        if (const std::uint32_t* w = m_driver.newsWord())
            words[n++] = { w, newsValue(w), true };
        {
            std::lock_guard guard(m_sourceLock);
            const std::uint32_t* w = m_source && m_readWaitMs > 0 ? m_source->newsWord() : nullptr;
            if (w)
                words[n++] = { w, newsValue(w), false };
        }
        // Overwriting t loses nothing: the loop comes round only after a take without news, and
        // its ordinary motion has already been passed on.
        t = takeEvents();
        if (m_readWaitMs == 0 || newsIn(t))
            break;
        // A source may have something due before the deadline. With a wait of 30 ms and an event
        // due at 12, the time-out at 12 is not the deadline, so the loop pumps again; the one at
        // 30 ends the read.
        auto until = deadline;
        {
            std::lock_guard guard(m_sourceLock);
            if (m_source)
                until = std::min(until, m_source->nextDue());
        }
        NewsWaitResult r = waitForNews(std::span(words.data(), n), m_registered, until);
        // A post on the registered semaphore ends the read early, with a packet that reports no
        // news.
        if (r == NewsWaitResult::Posted || (r == NewsWaitResult::Timeout && until == deadline))
            break;
    }
    m_lastButtons = t.buttons;
    DriverPacket packet {};
    packet.length = sizeof packet;
    // The server bits come from the driver's current mode, while the driver's own bit is worked
    // out afresh from whether the source is usable.
    packet.mode = static_cast<BYTE>(
        (t.mode & DRIVER_MODE_SERVER_BITS) | (m_source && m_source->usable() ? DRIVER_MODE_DRIVERS_BIT : 0));
    packet.scroll = t.scroll;
    packet.buttons = t.buttons;
    packet.vertical = static_cast<SHORT>(t.dy);
    packet.horizontal = static_cast<SHORT>(t.dx);
    putRecord(data, packet);
    if (dataLen)
        *dataLen = sizeof packet;
    if (t.dx || t.dy || t.buttons || t.scroll)
        trace("mouse", "read %d %d 0x%02x %u", t.dx, t.dy, t.buttons, t.scroll);
    return 0;
}

APIRET MouseDevice::writePacket(const BYTE* parm, ULONG* parmLen)
{
    // Held throughout, so that giveBack sees the mode and the packet bytes of the same write.
    std::lock_guard guard(m_sourceLock);
    const auto packet = recordAt<DriverPacket>(parm);
    m_driver.setMode(packet.mode, parm);
    m_lastMode = packet.mode;
    std::memcpy(m_lastWritten.data(), parm, m_lastWritten.size());
    if (parmLen)
        *parmLen = sizeof packet;
    trace(
        "mouse", "mode 0x%02x packet %s", packet.mode & DRIVER_MODE_SERVER_BITS, hexBytes(parm, sizeof packet).c_str());
    if (m_source)
        m_source->modeChanged((packet.mode & DRIVER_MODE_SERVER_BITS) != 0);
    return 0;
}

APIRET MouseDevice::driverWord(BYTE* data, ULONG* dataLen)
{
    // The record goes both ways in the data buffer: its sub-code picks the action, and a status
    // query writes its answer back over it.
    auto word = recordAt<DriverWord>(data);
    if (dataLen)
        *dataLen = sizeof word;
    switch (word.subCode) {
    case DRIVERWORD_STATUS:
        if (!m_source || !m_source->usable()) {
            trace("mouse", "status failed");
            return ERROR_GEN_FAILURE;
        }
        word.value = STATUS_SECOND_DEVICE;
        putRecord(data, word);
        return 0;
    case DRIVERWORD_SCROLLMODE:
        // The driver keeps a byte; a larger value must still mean "on".
        m_driver.setScrollMode(static_cast<std::uint8_t>(std::min<USHORT>(word.value, 0xFF)));
        trace("mouse", "scrollmode %u", word.value);
        return 0;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

APIRET MouseDevice::ioctl(ULONG category, ULONG function, void* parm, ULONG parmLenMax, ULONG* parmLen, void* data,
    ULONG dataLenMax, ULONG* dataLen)
{
    if (category != IOCTL_POINTINGDEVICE)
        return ERROR_INVALID_FUNCTION;
    auto* p = static_cast<BYTE*>(parm);
    auto* d = static_cast<BYTE*>(data);
    // Only the mode packet arrives in the parameter buffer; tables, parameters, words and the
    // semaphore handle are taken from the data buffer.
    switch (function) {
    case PNT_READPACKET:
        return room(d, dataLenMax, sizeof(DriverPacket)) ? readPacket(d, dataLen) : ERROR_INVALID_PARAMETER;
    case PNT_WRITEPACKET:
        return room(p, parmLenMax, sizeof(DriverPacket)) ? writePacket(p, parmLen) : ERROR_INVALID_PARAMETER;
    case PNT_SCROLLTABLES:
        if (!room(d, dataLenMax, sizeof(ScrollTablePacket)))
            return ERROR_INVALID_PARAMETER;
        m_driver.setTables(d);
        trace("mouse", "tables %s", hexBytes(d, sizeof(ScrollTablePacket)).c_str());
        return 0;
    case PNT_MOTIONPARAMS:
        if (!room(d, dataLenMax, sizeof(ParameterPacket)))
            return ERROR_INVALID_PARAMETER;
        m_driver.setParams(d);
        trace("mouse", "params %s", hexBytes(d, sizeof(ParameterPacket)).c_str());
        return 0;
    case PNT_DRIVERWORD:
        return room(d, dataLenMax, sizeof(DriverWord)) ? driverWord(d, dataLen) : ERROR_INVALID_PARAMETER;
    case PNT_REGISTERSEM: {
        auto hev = HEV(0);
        if (!room(d, dataLenMax, sizeof hev))
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&hev, d, sizeof hev);
        m_driver.setSemaphore(hev, static_cast<std::int32_t>(::getpid()));
        // Kept here as well as in the driver, because the wait in readPacket watches it.
        m_registered = hev;
        trace("mouse", "semaphore 0x%08x", hev);
        return 0;
    }
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace hx
