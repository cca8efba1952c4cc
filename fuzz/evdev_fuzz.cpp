// The translation of a real input device's raw events into the driver's
// second device (SecondPointer=evdev:DEVICE). The input is a sequence of
// events, seven bytes each:
//   byte 0  type: 0 EV_SYN, 1 EV_KEY, 2 EV_REL, else the byte itself
//   byte 1  code: below 0x80 an index of the codes of that type, else the
//           byte itself
//   bytes 2-5 the value (any int)
//   byte 6  bit 0 the second device is active, bit 1 the scroll mode is
//           on, bit 2 the driver is read afterwards
// No motion is lost or made up, wheel notches fill the scroll queue up to
// its size, and the buttons end as the device left them.
#include "FuzzSupport.h"

#include "host/devices/EvdevTranslator.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned QueueSize = 64;

hx::MouseDriver* g_driver = nullptr;

input_event decode(const std::uint8_t* record)
{
    static const unsigned short types[] = { EV_SYN, EV_KEY, EV_REL };
    static const unsigned short keys[] = { BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, KEY_A };
    static const unsigned short rels[] = { REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_Z };
    input_event e {};
    e.type = record[0] < 3 ? types[record[0]] : record[0];
    if (record[1] >= 0x80)
        e.code = record[1];
    else if (e.type == EV_KEY)
        e.code = keys[record[1] % std::size(keys)];
    else if (e.type == EV_REL)
        e.code = rels[record[1] % std::size(rels)];
    else
        e.code = record[1];
    std::memcpy(&e.value, record + 2, 4);
    return e;
}

struct Totals {
    long long movedX = 0, movedY = 0, takenX = 0, takenY = 0;
    std::uint8_t buttons = 0;
    bool buttonsLost = false;
};

void take(Totals& t)
{
    const hx::MouseDriverTake got = g_driver->take();
    FUZZ_CHECK((got.buttons & ~3) == 0 && got.scroll <= 4);
    FUZZ_CHECK(got.ordinaryDx == 0 && got.ordinaryDy == 0);
    t.takenX += got.dx;
    t.takenY += got.dy;
}

void feed(hx::EvdevTranslator& translator, const input_event& e, bool active, bool scrollOn, Totals& t)
{
    const hx::MouseDriverSnapshot before = g_driver->snapshot();
    translator.feed(e, active, scrollOn);
    const hx::MouseDriverSnapshot after = g_driver->snapshot();

    const bool wheel = e.type == EV_REL && (e.code == REL_WHEEL || e.code == REL_HWHEEL);
    unsigned notches = 0;
    if (wheel && (active || scrollOn))
        notches = static_cast<unsigned>(std::min<long long>(std::llabs(static_cast<long long>(e.value)), QueueSize));
    FUZZ_CHECK(after.scrollsQueued == std::min(QueueSize, before.scrollsQueued + notches));
    if (active && e.type == EV_REL && e.code == REL_X)
        t.movedX += e.value;
    if (active && e.type == EV_REL && e.code == REL_Y)
        t.movedY += e.value;
    if (active && e.type == EV_KEY && (e.code == BTN_LEFT || e.code == BTN_RIGHT) && e.value != 2) {
        const std::uint8_t bit = e.code == BTN_LEFT ? 1 : 2;
        t.buttons = static_cast<std::uint8_t>(e.value ? t.buttons | bit : t.buttons & ~bit);
        t.buttonsLost |= before.buttonsQueued >= QueueSize;
    } else {
        FUZZ_CHECK(after.buttonsQueued == before.buttonsQueued);
    }
    FUZZ_CHECK(after.pendingDx - before.pendingDx == (active && e.type == EV_REL && e.code == REL_X ? e.value : 0));
    FUZZ_CHECK(after.pendingDy - before.pendingDy == (active && e.type == EV_REL && e.code == REL_Y ? e.value : 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    g_driver = new hx::MouseDriver(hx::Prefix::current().runtimeDir() / "fuzz-driver.state");
    FUZZ_CHECK(g_driver->ok());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_driver->reset();
    const std::uint8_t active[16] = { 16, 0, 0x02 };
    g_driver->setMode(0x02, active);
    hx::EvdevTranslator translator(*g_driver);
    Totals totals;
    for (std::size_t at = 0; at + 7 <= size; at += 7) {
        const input_event e = decode(data + at);
        const std::uint8_t flags = data[at + 6];
        feed(translator, e, flags & 1, flags & 2, totals);
        if (flags & 4)
            take(totals);
    }
    for (unsigned n = 0; n <= QueueSize && g_driver->snapshot().buttonsQueued > 0; ++n)
        take(totals);
    const hx::MouseDriverSnapshot rest = g_driver->snapshot();
    FUZZ_CHECK(rest.buttonsQueued == 0);
    FUZZ_CHECK(totals.takenX + rest.pendingDx == totals.movedX && totals.takenY + rest.pendingDy == totals.movedY);
    if (!totals.buttonsLost)
        FUZZ_CHECK(rest.buttons == totals.buttons);
    return 0;
}
