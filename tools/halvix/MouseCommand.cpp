// halvix mouse: feeds events to the driver's second device and shows its
// state.
#include "Command.h"
#include "LiveProcess.h"

#include <halvix/errors.h>
#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>
#include <halvix/mousedriver.h>

#include <cstdio>
#include <string>

namespace {

// Shows, resets or feeds the state of the shared mouse driver. runMouse first makes sure that
// state could be opened, then chooses by its words: none or "status" prints a snapshot through
// showStatus, "reset" resets the driver, and anything else must parse as pointer events. The whole
// list is parsed before the first event is injected, so a mistyped word feeds nothing and returns
// 2.
std::string hex(const std::uint8_t* bytes, std::size_t n)
{
    std::string out;
    // Room for the longest piece: a space, two digits and the NUL.
    char two[4];
    for (std::size_t i = 0; i < n; ++i) {
        // The space goes before every byte but the first, so 0x0a, 0xff becomes "0a ff".
        std::snprintf(two, sizeof two, i ? " %02x" : "%02x", bytes[i]);
        out += two;
    }
    return out;
}

int showStatus(hx::MouseDriver& driver)
{
    // The driver values below come from this one snapshot; only the source line is read elsewhere,
    // from the prefix's settings.
    hx::MouseDriverSnapshot s = driver.snapshot();
    std::string source = hx::Prefix::current().setting("Devices", "SecondPointer", "feed");
    std::printf("source      %s\n", hx::printableText(source).c_str());
    std::printf("mode        0x%02x (server bits 0x%02x)\n", s.mode, s.mode & DRIVER_MODE_SERVER_BITS);
    std::printf("scroll mode %u\n", s.scrollMode);
    // The flag decides, not the bytes, so parameters that were sent as zeros still print as zeros.
    std::printf("parameters  %s\n", s.paramsSent ? hex(s.params.data(), s.params.size()).c_str() : "(none sent)");
    std::printf("tables      %s\n", s.tablesSent ? hex(s.tables.data(), s.tables.size()).c_str() : "(none sent)");
    std::printf(
        "packet      %s\n", s.packetWritten ? hex(s.written.data(), s.written.size()).c_str() : "(none written)");
    // A server that was killed never gave its semaphore back: its handle
    // stays in the driver but belongs to nobody.
    if (s.semaphore && !halvix::processIsAlive(s.semaphorePid))
        std::printf("semaphore   (none; 0x%08x of process %d, which has ended)\n", s.semaphore, s.semaphorePid);
    else if (s.semaphore)
        std::printf("semaphore   0x%08x (process %d)\n", s.semaphore, s.semaphorePid);
    else
        std::printf("semaphore   (none)\n");
    std::printf("pending     motion %lld %lld, %u button changes, %u scroll commands\n",
        static_cast<long long>(s.pendingDx), static_cast<long long>(s.pendingDy), s.buttonsQueued, s.scrollsQueued);
    std::printf("buttons     0x%02x, %u reads, %u events\n", s.buttons, s.reads, s.events);
    return 0;
}

int runMouse(const std::vector<std::string>& args)
{
    hx::MouseDriver& driver = hx::MouseDriver::shared();
    // Comes before the words are looked at, so even a mistyped event reports the unopened state
    // first.
    if (!driver.ok()) {
        if (driver.diskFull())
            std::fprintf(stderr, "halvix mouse: the driver state cannot be opened (rc=%u: the disk is full)\n",
                static_cast<unsigned>(ERROR_DISK_FULL));
        else
            std::fprintf(stderr, "halvix mouse: the driver state cannot be opened\n");
        return 1;
    }
    if (args.empty() || (args.size() == 1 && args[0] == "status"))
        return showStatus(driver);
    if (args.size() == 1 && args[0] == "reset") {
        driver.reset();
        return 0;
    }
    std::string error;
    // No value means the words are no event list, and error then holds the text to show.
    auto events = hx::parsePointerWords(args, false, &error);
    if (!events) {
        std::fprintf(stderr, "halvix mouse: %s\n", hx::printableText(error).c_str());
        return 2;
    }
    for (const hx::PointerEvent& e : *events) {
        // Injection stops at the first refusal and takes nothing back: if the third of five events
        // is refused, the first two have been accepted.
        if (!driver.inject(e)) {
            std::fprintf(stderr, "halvix mouse: the driver's queue is full\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

HALVIX_COMMAND(mouse, "mouse",
    "mouse [status]              the second device's driver state\n"
    "mouse EVENT...              feed events: move DX DY, press|release|click 1|2, chord,\n"
    "                            scroll up|down|left|right\n"
    "mouse reset                 the driver's power-on state",
    &runMouse);
