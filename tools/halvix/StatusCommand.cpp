// halvix status: whether a velmar server runs in this prefix and what it
// works with, the way a user or a service manager asks after starting one.
// Exit status 0 when a server runs, 3 when none does, as service managers
// read it.
#include "Command.h"
#include "LiveProcess.h"
#include "ServerLook.h"

#include "settings/Settings.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/WarningText.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Running = 0;
constexpr int NotRunning = 3;
constexpr int UsageError = 2;
// A wait longer than this is a mistyped number, not a plan.
constexpr double LongestWait = 3600;
// How often a wait looks again: a person waiting for a server to start does
// not notice a tenth of a second.
constexpr auto LookAgain = std::chrono::milliseconds(50);

constexpr const char* s_usage
    = "status [--wait SECONDS]      whether a velmar server runs in this prefix (exit 0) or not (exit 3):\n"
      "    its process, display, Func and Source, the second device; --wait: waits up to SECONDS\n"
      "    for a starting server";

int usageError(const std::string& what)
{
    std::fprintf(stderr, "halvix status: %s (usage: halvix status [--wait SECONDS])\n", what.c_str());
    return UsageError;
}

bool parseSeconds(const std::string& text, double& seconds)
{
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && seconds >= 0 && seconds <= LongestWait;
}

const char* funcMeaning(std::uint8_t func)
{
    switch (func) {
    case Settings::FuncNone:
        return "scrolling, the driver's second device counted as off";
    case Settings::FuncScroll:
        return "scrolling the window under the ordinary pointer";
    case Settings::FuncMagnifier:
        return "the magnifier";
    case Settings::FuncMoveWindows:
        return "moving windows";
    }
    return "no action";
}

const char* sourceMeaning(std::uint8_t source)
{
    switch (source) {
    case Settings::SourceNone:
        return "no second device";
    case Settings::SourceDriverA:
    case Settings::SourceDriverB:
    case Settings::SourceDriver3:
    case Settings::SourceDriver2:
        return "the driver's second device (MOUSE$)";
    case Settings::SerialSource:
        return "the serial mouse";
    }
    return "unknown";
}

char letterOf(const char* letters, std::uint8_t index)
{
    if (index == Settings::SerialSource && letters == Settings::SourceLetters)
        return Settings::SerialSourceLetter;
    return letters[index - 1];
}

// The letter velmar reads, and the stored text beside it when it is not
// that letter (velmar reads a mistyped value as something else).
std::string letterLine(Settings& settings, const char* key, const char* letters, std::uint8_t index)
{
    std::string line(1, letterOf(letters, index));
    String stored;
    if (settings.readString(key, stored, "") && std::string(stored.text()) != line)
        line += std::string(" (stored as \"") + stored.text() + "\")";
    return line;
}

std::string deviceLine(Settings& settings, pid_t server)
{
    if (!settings.twoEnabled)
        return "none (TwoEnabled is not 1)";
    std::uint8_t const source = settings.effectiveSource();
    if (source == Settings::SourceNone)
        return settings.source == Settings::SourceNone ? "none (Source N)" : "none (Func N)";
    if (source == Settings::SerialSource)
        return "the serial mouse (the port velmar -h /Cn names, or the first that answers)";
    std::string line
        = "MOUSE$, [Devices] SecondPointer=" + hx::Prefix::current().setting("Devices", "SecondPointer", "feed");
    hx::MouseDriver& driver = hx::MouseDriver::shared();
    pid_t holder = driver.ok() ? driver.snapshot().semaphorePid : 0;
    if (holder > 0 && halvix::processIsAlive(holder))
        line += holder == server ? ", open" : ", open by process " + std::to_string(holder);
    else
        line += ", not open";
    return line;
}

int report(const halvix::ServerLook& look)
{
    if (look.pid)
        std::printf("velmar         running, process %d\n", static_cast<int>(look.pid));
    else
        std::printf("velmar         %s\n", look.starting ? "starting" : "not running");
    std::printf("display        %s\n", hx::printableText(look.display).c_str());
    Settings settings;
    settings.readKeys();
    std::printf("Func           %s: %s\n", letterLine(settings, "Func", Settings::FuncLetters, settings.func).c_str(),
        funcMeaning(settings.func));
    std::printf("Source         %s: %s\n",
        letterLine(settings, "Source", Settings::SourceLetters, settings.source).c_str(),
        sourceMeaning(settings.source));
    std::printf("second device  %s\n", deviceLine(settings, look.pid).c_str());
    return look.pid ? Running : NotRunning;
}

int runStatus(const std::vector<std::string>& args)
{
    double seconds = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--wait") {
            // A --wait that ends the line lacks its number, which is what
            // is wrong with it, not the word itself.
            if (i + 1 == args.size() || !parseSeconds(args[++i], seconds))
                return usageError("--wait takes a number of seconds from 0 to 3600");
        } else if (args[i].rfind("--wait=", 0) == 0) {
            if (!parseSeconds(args[i].substr(7), seconds))
                return usageError("--wait takes a number of seconds from 0 to 3600");
        } else if (args[i] != "--") {
            return usageError("unexpected '" + args[i] + "'");
        }
    }
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    halvix::ServerLook look = halvix::ServerLook::now();
    while (!look.pid && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(LookAgain);
        look = halvix::ServerLook::now();
    }
    return report(look);
}

} // namespace

HALVIX_COMMAND(status, "status", s_usage, runStatus, true);
