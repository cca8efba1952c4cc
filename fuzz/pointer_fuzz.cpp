// The event words of the second devices ("halvix mouse", "halvix serial")
// and their scripts (SecondPointer=script:FILE, COMn=mouse:script:FILE),
// then what a script does when it plays: into the driver's second device
// and into the emulated serial mouse. The first input byte picks the form
// (bit 0: script text, else words split at blanks; bit 1: words may wait);
// a script is also opened as the file of both devices' script sources.
#include "FuzzSupport.h"

#include "host/devices/ScriptPlayer.h"

#include <halvix/devices.h>
#include <halvix/errors.h>
#include <halvix/host/Device.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/PointerEvent.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/SerialMouseLine.h>
#include <halvix/mousedriver.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using Kind = hx::PointerEvent::Kind;

hx::MouseDriver* g_driver = nullptr;
hx::SerialMouseLine* g_line = nullptr;
std::string g_scriptFile;

// The script as a file of both devices' script sources: each can be used
// exactly when the text parses.
void openSources(const std::string& text, bool parsed)
{
    std::ofstream(g_scriptFile, std::ios::binary | std::ios::trunc) << text;
    APIRET rc = 99;
    std::unique_ptr<hx::Device> mouse = hx::openDevice("MOUSE$", 0, 0, &rc);
    FUZZ_CHECK(rc == NO_ERROR && mouse);
    BYTE status[4] = { 4, 0, 0, 0 };
    FUZZ_CHECK((mouse->ioctl(IOCTL_POINTINGDEVICE, PNT_DRIVERWORD, nullptr, 0, nullptr, status, 4, nullptr) == NO_ERROR)
        == parsed);
    mouse->close();
    std::unique_ptr<hx::Device> port = hx::openDevice("COM2", 0, 0, &rc);
    FUZZ_CHECK((rc == NO_ERROR) == parsed && (port != nullptr) == parsed);
    if (port)
        port->close();
}

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

void checkEvent(const hx::PointerEvent& e, bool allowWait)
{
    switch (e.kind) {
    case Kind::Move:
        FUZZ_CHECK(e.dx >= -32768 && e.dx <= 32767 && e.dy >= -32768 && e.dy <= 32767);
        FUZZ_CHECK(e.button == 0 && e.scroll == DRIVER_SCROLL_NONE && e.ms == 0);
        return;
    case Kind::Press:
    case Kind::Release:
    case Kind::Click:
        FUZZ_CHECK(e.button == 1 || e.button == 2);
        FUZZ_CHECK(e.dx == 0 && e.dy == 0 && e.scroll == DRIVER_SCROLL_NONE && e.ms == 0);
        return;
    case Kind::Chord:
        FUZZ_CHECK(e.dx == 0 && e.dy == 0 && e.button == 0 && e.scroll == DRIVER_SCROLL_NONE && e.ms == 0);
        return;
    case Kind::Scroll:
        FUZZ_CHECK(e.scroll >= DRIVER_SCROLL_UP && e.scroll <= DRIVER_SCROLL_RIGHT);
        FUZZ_CHECK(e.dx == 0 && e.dy == 0 && e.button == 0 && e.ms == 0);
        return;
    case Kind::Wait:
        FUZZ_CHECK(allowWait && e.ms >= 0 && e.ms <= 3600000);
        FUZZ_CHECK(e.dx == 0 && e.dy == 0 && e.button == 0 && e.scroll == DRIVER_SCROLL_NONE);
        return;
    }
    FUZZ_CHECK(!"an event of no known kind");
}

int signed8(int bits)
{
    return bits >= 128 ? bits - 256 : bits;
}

// What the serial mouse has sent: packets of three bytes, the first
// marked with 0x40; the motion in them adds up.
struct SerialTotals {
    long long dx = 0;
    long long dy = 0;
    std::uint8_t buttons = 0;
};

void drainLine(SerialTotals& totals)
{
    std::uint8_t bytes[3 * 64];
    for (std::size_t n; (n = g_line->take(bytes, sizeof bytes)) > 0;) {
        FUZZ_CHECK(n % 3 == 0);
        for (std::size_t i = 0; i < n; i += 3) {
            FUZZ_CHECK((bytes[i] & 0x40) && !(bytes[i + 1] & 0x40) && !(bytes[i + 2] & 0x40));
            totals.dx += signed8(((bytes[i] & 0x03) << 6) | bytes[i + 1]);
            totals.dy += signed8(((bytes[i] & 0x0C) << 4) | bytes[i + 2]);
            totals.buttons = static_cast<std::uint8_t>(((bytes[i] & 0x20) ? 1 : 0) | ((bytes[i] & 0x10) ? 2 : 0));
        }
    }
}

// Plays the events against a clock that jumps ahead, reading the driver
// after every step as the server's poll would.
void play(const std::vector<hx::PointerEvent>& events)
{
    g_driver->reset();
    const std::uint8_t active[16] = { 16, 0, 0x02 };
    g_driver->setMode(0x02, active);
    // A new claim starts the line over (no buttons down, nothing queued);
    // powering the mouse up makes it answer "M", which is no packet.
    g_line->release(static_cast<std::int32_t>(::getpid()));
    FUZZ_CHECK(g_line->claim(static_cast<std::int32_t>(::getpid())));
    g_line->setPowered(true);
    std::uint8_t answer[8];
    while (g_line->take(answer, sizeof answer) > 0) { }
    SerialTotals serial;

    long long movedX = 0, movedY = 0, takenX = 0, takenY = 0;
    std::int64_t now = 0;
    hx::ScriptPlayer player(events, [&] { return now; });
    for (std::size_t steps = 0; !player.done(); ++steps) {
        FUZZ_CHECK(steps <= events.size() * 16 + 1);
        player.pump([&](const hx::PointerEvent& e) {
            FUZZ_CHECK(e.kind != Kind::Wait);
            if (e.kind == Kind::Move) {
                movedX += e.dx;
                movedY += e.dy;
            }
            g_driver->inject(e);
            FUZZ_CHECK(g_line->inject(e) == (e.kind != Kind::Scroll));
            drainLine(serial);
        });
        const hx::MouseDriverTake take = g_driver->take();
        FUZZ_CHECK((take.buttons & ~3) == 0 && take.scroll <= 4);
        FUZZ_CHECK(take.ordinaryDx == 0 && take.ordinaryDy == 0);
        takenX += take.dx;
        takenY += take.dy;
        now += 250000;
    }
    // No motion is lost or made up on either device.
    const hx::MouseDriverSnapshot rest = g_driver->snapshot();
    FUZZ_CHECK(takenX + rest.pendingDx == movedX && takenY + rest.pendingDy == movedY);
    FUZZ_CHECK(rest.buttonsQueued <= 64 && rest.scrollsQueued <= 64);
    FUZZ_CHECK(serial.dx == movedX && serial.dy == movedY);
    FUZZ_CHECK(serial.buttons == g_line->snapshot().buttons);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    const auto run = hx::Prefix::current().runtimeDir();
    g_driver = new hx::MouseDriver(run / "fuzz-driver.state");
    g_line = new hx::SerialMouseLine(run / "fuzz-line.state");
    FUZZ_CHECK(g_driver->ok() && g_line->ok());
    g_scriptFile = (hx::Prefix::current().root() / "fuzz.script").string();
    std::ofstream(hx::Prefix::current().systemIni(), std::ios::trunc)
        << "[Devices]\nSecondPointer=script:" << g_scriptFile << "\nCOM2=mouse:script:" << g_scriptFile << "\n";
    hx::Prefix::current().reload();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool script = data[0] & 1;
    const bool allowWait = script || (data[0] & 2);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string error;
    std::optional<std::vector<hx::PointerEvent>> events
        = script ? hx::parsePointerScript(text, &error) : hx::parsePointerWords(splitWords(text), allowWait, &error);
    if (script)
        openSources(text, events.has_value());
    if (!events) {
        FUZZ_CHECK(!error.empty());
        if (script)
            FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    for (const hx::PointerEvent& e : *events)
        checkEvent(e, allowWait);
    play(*events);
    return 0;
}
