// halvix prf: lists, reads, writes and deletes keys of the user profile, or
// of a profile file named with --file, the way a user or a script edits
// settings without the program that owns them.
#include "Command.h"
#include "VelmarReading.h"

#include <halvix/host/WarningText.h>
#include <halvix/profile.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Performs one operation on one profile per call. runPrf sorts the arguments into --file and plain
// words, opens the named file or takes the user profile, and hands the handle and the words to
// list, get, set or remove. The words still include the operation's name, so the counts those
// functions check are one higher than their operands. list, get and remove find out through query
// whether something exists. An opened file is closed after the operation, whatever its result.
constexpr const char* s_usage
    = "prf [--file PATH] list [APP]          applications, or the keys of APP\n"
      "prf [--file PATH] get APP KEY         the value of a key\n"
      "prf [--file PATH] set APP KEY VALUE   writes VALUE as a string (for Velmar: says what\n"
      "                                      velmar reads when that is not VALUE)\n"
      "prf [--file PATH] delete APP [KEY]    removes a key, or the whole application\n"
      "    PATH: a host path such as C:\\APP.INI, or an absolute Linux path;\n"
      "    without --file: the user profile of the prefix";

// Returns 2 where failure returns 1, so a script can tell a wrong command line from an operation
// that did not succeed.
int usageError(const char* what)
{
    std::fprintf(stderr, "halvix prf: %s (see 'halvix help')\n", what);
    return 2;
}

int failure(const std::string& what)
{
    std::fprintf(stderr, "halvix prf: %s\n", what.c_str());
    return 1;
}

// The value, or the name list for a null app or key; nothing when missing.
std::optional<std::string> query(HINI hini, const char* app, const char* key)
{
    // The first call asks for the size, the second fills a buffer of that size.
    ULONG size = 0;
    if (!PrfQueryProfileSize(hini, app, key, &size))
        return std::nullopt;
    std::string bytes(size, '\0');
    // A size of zero skips the read and gives an empty string, which callers can tell from the
    // missing case.
    if (size && !PrfQueryProfileData(hini, app, key, bytes.data(), &size))
        return std::nullopt;
    // Cuts the filler zeros off if the data call left a smaller size than was asked for.
    bytes.resize(size);
    return bytes;
}

void printNames(const std::string& list)
{
    // Each name ends with a NUL and an empty name ends the list. For "A\0BC\0\0" the position goes
    // 0, 2, 5 and stops there; the size test ends a list that lacks the empty name.
    for (std::size_t at = 0; at < list.size() && list[at];) {
        std::string const name(list.c_str() + at);
        std::printf("%s\n", name.c_str());
        at += name.size() + 1;
    }
}

// A string (stored with its NUL and no other) prints as it stands; any
// other value as its bytes in hexadecimal between angle brackets, as the
// profile file shows it.
void printValue(const std::string& value)
{
    // "ab\0" has its first NUL at the last place and prints as ab; "a\0b\0" does not and prints as
    // <61 00 62 00>. The empty test is needed because size() - 1 would wrap to npos, the very
    // value find returns; an empty value prints as <>.
    if (!value.empty() && value.find('\0') == value.size() - 1) {
        std::printf("%s\n", value.c_str());
        return;
    }
    std::string hex = "<";
    for (unsigned char c : value) {
        char byte[4];
        std::snprintf(byte, sizeof byte, hex.size() > 1 ? " %02X" : "%02X", c);
        hex += byte;
    }
    std::printf("%s>\n", hex.c_str());
}

int list(HINI hini, const std::vector<std::string>& words)
{
    if (words.size() > 2)
        return usageError("list takes at most one application");
    // A null application makes query return the application names instead of one application's
    // keys.
    const char* app = words.size() == 2 ? words[1].c_str() : nullptr;
    std::optional<std::string> const names = query(hini, app, nullptr);
    // Only a named application can be missing; a whole profile that yields no names prints nothing
    // and succeeds.
    if (!names && app)
        return failure("no application '" + words[1] + "'");
    if (names)
        printNames(*names);
    return 0;
}

int get(HINI hini, const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return usageError("get takes an application and a key");
    std::optional<std::string> const value = query(hini, words[1].c_str(), words[2].c_str());
    if (!value)
        return failure("no key '" + words[2] + "' in application '" + words[1] + "'");
    printValue(*value);
    return 0;
}

// A value of velmar's settings that velmar will not read as typed is
// stored all the same, with a line saying what velmar reads instead.
void tellVelmarsReading(const std::string& key, const std::string& value)
{
    // Goes to stderr and leaves the exit code alone, as the write has succeeded by then. A setting
    // that velmar reads exactly as typed gets no line.
    halvix::VelmarReading const reading = halvix::VelmarReading::of(key, value);
    if (reading.kind == halvix::VelmarReading::Kind::Setting && reading.read != value)
        std::fprintf(stderr, "halvix prf: velmar reads %s \"%s\" as \"%s\" (stored as given)\n",
            hx::printableText(key).c_str(), hx::printableText(value).c_str(), hx::printableText(reading.read).c_str());
    else if (reading.kind == halvix::VelmarReading::Kind::Unknown)
        std::fprintf(
            stderr, "halvix prf: velmar reads no key \"%s\" (stored as given)\n", hx::printableText(key).c_str());
}

int set(HINI hini, const std::vector<std::string>& words, bool userProfile)
{
    if (words.size() != 4)
        return usageError("set takes an application, a key and a value");
    if (!PrfWriteProfileString(hini, words[1].c_str(), words[2].c_str(), words[3].c_str()))
        return failure("cannot write the profile");
    // Checked for the user profile only: with --file the same application name gets no remark.
    if (userProfile && words[1] == "Velmar")
        tellVelmarsReading(words[2], words[3]);
    return 0;
}

int remove(HINI hini, const std::vector<std::string>& words)
{
    if (words.size() != 2 && words.size() != 3)
        return usageError("delete takes an application and an optional key");
    const char* app = words[1].c_str();
    const char* key = words.size() == 3 ? words[2].c_str() : nullptr;
    // Looks first so that a mistyped name is reported instead of seeming deleted. A key with an
    // empty value still counts as present.
    if (!query(hini, app, key)) {
        return failure(
            key ? "no key '" + words[2] + "' in application '" + words[1] + "'" : "no application '" + words[1] + "'");
    }
    // Null data removes the key; with a null key too, the whole application goes.
    if (!PrfWriteProfileData(hini, app, key, nullptr, 0))
        return failure("cannot write the profile");
    return 0;
}

// --file is accepted anywhere before "--", and a later one replaces an earlier one.
int runPrf(const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    std::optional<std::string> file;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!options) {
            words.push_back(args[i]);
        } else if (args[i] == "--") {
            // From here on words are taken literally: "set App Key -- --file" stores the value
            // --file.
            options = false;
        } else if (args[i] == "--file") {
            if (++i == args.size())
                return usageError("--file needs a path");
            file = args[i];
        } else if (args[i].rfind("--file=", 0) == 0) {
            file = args[i].substr(7);
        } else {
            // Other words with a leading dash stay plain words, so a value such as -5 needs no
            // "--".
            words.push_back(args[i]);
        }
    }
    if (words.empty())
        return usageError("name an operation: list, get, set or delete");
    HINI hini = HINI_USERPROFILE;
    if (file) {
        // Opened only once there is an operation to run; the returns above have no handle to
        // close.
        hini = PrfOpenProfile(0, file->c_str());
        if (!hini)
            return failure("cannot open the profile file '" + *file + "'");
    }
    int rc;
    std::string const& op = words[0];
    if (op == "list")
        rc = list(hini, words);
    else if (op == "get")
        rc = get(hini, words);
    else if (op == "set")
        rc = set(hini, words, !file);
    else if (op == "delete")
        rc = remove(hini, words);
    else
        rc = usageError(("unknown operation '" + op + "'").c_str());
    // Closes only what was opened here; the user profile's handle is a constant.
    if (file)
        PrfCloseProfile(hini);
    return rc;
}

} // namespace

// The final true sets ownOptions, so "--" reaches runPrf instead of being dropped.
HALVIX_COMMAND(prf, "prf", s_usage, runPrf, true);
