// halvix serial: feeds events to the emulated serial mouse of a COM port and
// shows its line.
#include "Command.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/SerialMouseLine.h>
#include <halvix/host/WarningText.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Yields the digit of COM1 to COM9 in either case, so "com3" gives 3; "COM0", "COM10" and "COM3:"
// give 0, which runSerial takes as no port.
int portNumber(std::string name)
{
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '9')
        return name[3] - '0';
    return 0;
}

int showStatus(int n, hx::SerialMouseLine& line)
{
    hx::SerialMouseSnapshot s = line.snapshot();
    std::string setting = hx::Prefix::current().setting("Devices", "COM" + std::to_string(n));
    std::printf("COM%d        %s\n", n, setting.empty() ? "(not configured)" : hx::printableText(setting).c_str());
    std::printf("powered     %s\n", s.powered ? "yes" : "no");
    if (s.ownerPid)
        std::printf("open by     process %d\n", s.ownerPid);
    else
        std::printf("open by     (nobody)\n");
    std::printf("buttons     0x%02x, %zu bytes queued, %u packets sent\n", s.buttons, s.queued, s.packets);
    return 0;
}

// Returns 2 for words it cannot accept, 1 when the line cannot be opened or an event is dropped,
// and 0 otherwise.
int runSerial(const std::vector<std::string>& args)
{
    int n = args.empty() ? 0 : portNumber(args[0]);
    if (n == 0) {
        std::fprintf(stderr, "halvix serial: name the port, COM1 to COM9\n");
        return 2;
    }
    auto line = hx::SerialMouseLine::forPort(n);
    if (!line->ok()) {
        std::fprintf(stderr, "halvix serial: the line of COM%d cannot be opened\n", n);
        return 1;
    }
    // A nonzero n proves that args[0] exists, so begin() + 1 is valid.
    std::vector<std::string> words(args.begin() + 1, args.end());
    if (words.empty() || (words.size() == 1 && words[0] == "status"))
        return showStatus(n, *line);
    std::string error;
    // The whole list is parsed before the first inject, so a mistyped word sends nothing.
    auto events = hx::parsePointerWords(words, false, &error);
    if (!events) {
        std::fprintf(stderr, "halvix serial: %s\n", hx::printableText(error).c_str());
        return 2;
    }
    // Events go out one at a time: if the third is refused, the first two have already been
    // injected.
    for (const hx::PointerEvent& e : *events) {
        if (e.kind == hx::PointerEvent::Kind::Scroll) {
            std::fprintf(stderr, "halvix serial: a two-button serial mouse has no wheel\n");
            return 2;
        }
        if (!line->inject(e)) {
            std::fprintf(
                stderr, "halvix serial: the mouse on COM%d is not powered (port not open), event dropped\n", n);
            return 1;
        }
    }
    return 0;
}

} // namespace

// commandUsage puts "halvix " before each line here that does not start with a space.
HALVIX_COMMAND(serial, "serial",
    "serial COMn [status]        the emulated serial mouse's line\n"
    "serial COMn EVENT...        send events: move DX DY, press|release|click 1|2, chord",
    &runSerial);
