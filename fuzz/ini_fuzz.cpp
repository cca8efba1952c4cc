// system.ini, a file the user edits: the reader over arbitrary bytes, the
// lookups of sections and keys, and the prefix's readers of values
// (numbers, the boot drive, the version pairs, the screen size) on a
// system.ini of those bytes.
#include "FuzzSupport.h"

#include "host/kernel/IniFile.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/SystemValues.h>
#include <halvix/window.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks the reader of system.ini in two passes over the same bytes. The bytes are first parsed in
// memory, and checkIni holds that result against simple lookups written here. They are then
// written to the private prefix's file and reloaded, and checkPrefix compares the prefix's answers
// with the parsed ones. The prefix is shared by all inputs, so the file must be rewritten and
// reloaded before checkPrefix runs.
bool blankAtEnds(const std::string& s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// Equal sizes are settled first, so b[i] stays in range. The casts matter because tolower is
// undefined for negative char values other than EOF.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A plain decimal number that fits a long: what settingInt must give back.
bool plainNumber(const std::string& s, long* out)
{
    // A leading minus is not a digit: "-42" has 2 digits, and the loop below starts at index 1.
    std::size_t digits = s.size() - (!s.empty() && s[0] == '-');
    // Refuses "" and "-". Eighteen digits stay below the limit of a 64-bit long, so strtol cannot
    // overflow there; some 19-digit numbers would fit but are left unchecked.
    if (digits == 0 || digits > 18)
        return false;
    for (std::size_t i = s.size() - digits; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    *out = std::strtol(s.c_str(), nullptr, 10);
    return true;
}

// Section names that the text may hold: what follows each '['.
std::vector<std::string> someSections(std::string_view text)
{
    // These two are looked up even when the text has no '['; at most four more names come from the
    // text.
    std::vector<std::string> names { "System", "Devices" };
    for (std::size_t at = text.find('['); at != std::string_view::npos && names.size() < 6;
         at = text.find('[', at + 1)) {
        std::string_view rest = text.substr(at + 1);
        // Without a closing character end is npos, and the name runs to the end of the text. A '['
        // inside a value counts too: "a=[b" yields "b", which need not be a section.
        std::size_t end = rest.find_first_of("]\n");
        std::string name(rest.substr(0, end));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
            name.pop_back();
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.erase(0, 1);
        names.push_back(name);
    }
    return names;
}

void checkIni(const hx::IniFile& ini, const std::vector<std::string>& sections)
{
    for (const std::string& section : sections) {
        const hx::IniFile::Entries entries = ini.entries(section);
        for (const auto& [key, value] : entries) {
            FUZZ_CHECK(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
            FUZZ_CHECK(!blankAtEnds(key) && !blankAtEnds(value));
            // The last of the entries with that key, in any case, is its value.
            std::string last;
            for (const auto& [k, v] : entries)
                if (sameName(k, key))
                    last = v;
            const std::optional<std::string> found = ini.value(section, key);
            // With "Key=1" and then "KEY=2" in a section, both spellings must give 2.
            FUZZ_CHECK(found && *found == last);
        }
    }
}

void checkPrefix(const hx::IniFile& ini, const std::vector<std::string>& sections)
{
    hx::Prefix& prefix = hx::Prefix::current();
    for (const std::string& section : sections) {
        const hx::IniFile::Entries entries = prefix.section(section);
        FUZZ_CHECK(entries == ini.entries(section));
        // Looks up at most the first four entries of each section.
        for (std::size_t i = 0; i < entries.size() && i < 4; ++i) {
            const std::string& key = entries[i].first;
            // Asked of ini rather than taken from entries[i], whose own value may be overridden by
            // a later line with the same key.
            const std::string value = ini.value(section, key).value_or("");
            // An empty value counts as unset, so the default comes back.
            FUZZ_CHECK(prefix.setting(section, key, "default") == (value.empty() ? "default" : value));
            long number = 0;
            const long got = prefix.settingInt(section, key, -7);
            // Text such as "12abc" is neither plain nor empty, and any result is accepted for it.
            if (plainNumber(value, &number))
                FUZZ_CHECK(got == number);
            else if (value.empty())
                FUZZ_CHECK(got == -7);
        }
    }
    // From here on the values must stay in range whatever the file says.
    const ULONG boot = hx::SystemValues::bootDrive();
    FUZZ_CHECK(boot >= 1 && boot <= 26);
    const hx::VersionPair version = hx::SystemValues::version();
    const hx::VersionPair revision = hx::SystemValues::revision();
    FUZZ_CHECK(version.high <= 0xFFFF && version.low <= 0xFFFF);
    FUZZ_CHECK(revision.high <= 0xFFFF && revision.low <= 0xFFFF);
    // The screen is a size that a surface can have.
    for (LONG index : { SV_CXSCREEN, SV_CYSCREEN }) {
        const LONG side = WinQuerySysValue(HWND_DESKTOP, index);
        FUZZ_CHECK(side >= 1 && side <= 8192);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The environment has to name the private prefix before Prefix::current() is first called.
    fuzz::usePrivatePrefix();
    hx::Prefix::current();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const hx::IniFile ini = hx::IniFile::parse(text);
    const std::vector<std::string> sections = someSections(text);
    checkIni(ini, sections);

    hx::Prefix& prefix = hx::Prefix::current();
    {
        // The block closes the stream, and so flushes it, before the reload reads the file.
        // Truncating drops the rest of a longer earlier input.
        std::ofstream out(prefix.systemIni(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    prefix.reload();
    checkPrefix(ini, sections);
    return 0;
}
