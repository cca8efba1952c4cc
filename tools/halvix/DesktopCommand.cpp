// halvix desktop: the ordinary pointer and keyboard of a running program's
// embedded desktop, driven from outside as a user at that desktop would.
#include "Command.h"

#include <halvix/host/DesktopInput.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns the words after "halvix desktop" into one remote input for one desktop. runDesktop works
// on a copy of its arguments: chooseSlot settles the desktop and strips a leading --slot pair,
// then parseInput translates what is left into a kind and two numbers. That order matters, because
// parseInput expects the verb as the first word. Nothing is sent until both have succeeded. Words
// that form no input end with exit code 2; an unsettled slot or a refused request ends with 1
// through fail.
bool parseNumber(const std::string& text, long long& value)
{
    // Without this test an empty word would pass as 0, since strtoll stops at once on the
    // terminating NUL.
    if (text.empty())
        return false;
    char* end = nullptr;
    // Base 0 lets the prefix decide: "0x10" gives 16, "010" gives 8 and "10" gives 10. In "12x"
    // the end pointer stops at the x, so the word is refused.
    value = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0';
}

// Virtual keys by name; a single other character is typed as a character.
const std::map<std::string, USHORT>& keyNames()
{
    // Built on the first call and kept, so the returned reference and iterators into it stay
    // valid. Lookup is case-sensitive: "Esc" is not found and, being longer than one character, is
    // then refused by parseInput.
    static const std::map<std::string, USHORT> names {
        { "esc", VK_ESC },
        { "end", VK_END },
        { "home", VK_HOME },
        { "enter", VK_NEWLINE },
        { "tab", VK_TAB },
        { "space", VK_SPACE },
        { "pageup", VK_PAGEUP },
        { "pagedown", VK_PAGEDOWN },
        { "left", VK_LEFT },
        { "right", VK_RIGHT },
        { "up", VK_UP },
        { "down", VK_DOWN },
        { "backspace", VK_BACKSPACE },
    };
    return names;
}

int fail(const char* text)
{
    std::fprintf(stderr, "halvix desktop: %s\n", text);
    return 1;
}

// --slot counts only as the first word. A named slot is checked for its range, not for a live
// desktop, so a dead one shows up only when the input is sent.
bool chooseSlot(std::vector<std::string>& args, std::uint8_t& slot)
{
    if (args.size() >= 2 && args[0] == "--slot") {
        long long value = 0;
        // The range is tested while the value is still wide; narrowed first, 257 would become slot
        // 1.
        if (!parseNumber(args[1], value) || value < 1 || value > 250)
            return false;
        slot = std::uint8_t(value);
        // Leaves the verb at args[0], where parseInput looks for it.
        args.erase(args.begin(), args.begin() + 2);
        return true;
    }
    std::vector<std::uint8_t> slots = hx::liveDesktopSlots();
    // With none or several running there is no obvious choice, so the user has to name one.
    if (slots.size() != 1)
        return false;
    slot = slots.front();
    return true;
}

// The input an argument list asks for; false when it is not one.
bool parseInput(const std::vector<std::string>& args, hx::RemoteInput& kind, long long& a, long long& b)
{
    // Reached by "halvix desktop" alone and by "--slot N" with nothing after it.
    if (args.empty())
        return false;
    const std::string& verb = args[0];
    if (verb == "status" && args.size() == 1) {
        kind = hx::RemoteInput::QueryPointer;
        return true;
    }
    if (verb == "pointer" && args.size() == 3) {
        kind = hx::RemoteInput::MovePointer;
        return parseNumber(args[1], a) && parseNumber(args[2], b);
    }
    if ((verb == "press" || verb == "release" || verb == "click") && args.size() == 2) {
        kind = verb == "press"  ? hx::RemoteInput::Press
            : verb == "release" ? hx::RemoteInput::Release
                                : hx::RemoteInput::Click;
        // The number may already be stored in a when this returns false, as with "click 3"; the
        // caller uses a and b only on success.
        return parseNumber(args[1], a) && (a == 1 || a == 2);
    }
    if (verb == "focus" && args.size() == 2) {
        kind = hx::RemoteInput::Focus;
        return parseNumber(args[1], a) && a > 0;
    }
    if (verb == "key" && args.size() == 2) {
        kind = hx::RemoteInput::TypeKey;
        auto it = keyNames().find(args[1]);
        if (it != keyNames().end()) {
            // A named key travels in a with b zero, a character in b with a zero: "key a" yields a
            // = 0 and b = 97.
            a = it->second;
            b = 0;
            return true;
        }
        // Counts bytes, so a letter that takes two bytes in UTF-8 is refused.
        if (args[1].size() != 1)
            return false;
        a = 0;
        // The cast keeps bytes above 127 positive where plain char is signed.
        b = static_cast<unsigned char>(args[1][0]);
        return true;
    }
    return false;
}

int runDesktop(const std::vector<std::string>& given)
{
    std::vector<std::string> args = given;
    std::uint8_t slot = 0;
    if (!chooseSlot(args, slot))
        return fail("no single running desktop (name one with --slot N, 1 to 250)");
    hx::RemoteInput kind {};
    long long a = 0, b = 0;
    if (!parseInput(args, kind, a, b)) {
        std::fprintf(stderr,
            "usage: halvix desktop [--slot N] pointer X Y | press|release|click 1|2 | key NAME|CHAR | focus HWND | "
            "status\n");
        return 2;
    }
    LONG x = 0, y = 0;
    if (!hx::sendRemoteInput(slot, kind, a, b, &x, &y)) {
        if (kind == hx::RemoteInput::TypeKey)
            return fail("no window of the desktop has the keyboard (another client's window reads the display's own "
                        "keyboard: type there, or send it keys with xdotool or wtype)");
        return fail("the desktop did not take the input");
    }
    if (kind == hx::RemoteInput::QueryPointer || kind == hx::RemoteInput::MovePointer)
        std::printf("pointer %d %d\n", x, y);
    // A second request to the same slot; if it fails, the pointer line has already been printed.
    if (kind == hx::RemoteInput::QueryPointer) {
        std::string windows;
        if (!hx::queryRemoteDesktopWindows(slot, windows))
            return fail("the desktop did not list its windows");
        std::fputs(windows.c_str(), stdout);
    }
    return 0;
}

} // namespace

HALVIX_COMMAND(desktop, "desktop",
    "desktop [--slot N] pointer X Y   moves a running desktop's ordinary pointer\n"
    "desktop [--slot N] press|release|click 1|2\n"
    "                                 its buttons, as a user's\n"
    "desktop [--slot N] key NAME|CHAR types a key (esc, end, enter, ... or one character)\n"
    "desktop [--slot N] focus HWND    gives a window the keyboard\n"
    "desktop [--slot N] status        where the ordinary pointer is, and the visible\n"
    "                                 top-level windows (other clients' marked foreign)",
    runDesktop);
