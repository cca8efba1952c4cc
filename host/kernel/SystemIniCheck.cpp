/*
 * Turns the system.ini text of a new prefix into a table of sections and keys, and measures a
 * user's file against it. The table is built at the first question and then kept for the process.
 * warnUnread asks about the section first, so an unknown section costs one line and its keys are
 * not looked at; in a known section each key goes through isRead.
 */
#include "SystemIniCheck.h"

#include "IniFile.h"

#include <halvix/host/PrefixContent.h>
#include <halvix/host/WarningText.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace hx {

namespace {

// Sections whose keys are names of the user's choosing.
constexpr const char* AnyKeySection = "Objects";
// COM1 to COM9 are shown by one example line.
constexpr const char* PortSection = "Devices";
// Has to match the whole key: com7 passes, COM0 and COM10 do not.
const std::regex PortKey("COM[1-9]", std::regex::icase);

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The sections and keys a new system.ini shows, lower-cased: "Key=..." in
// force and ";Key=..." commented out alike.
const std::map<std::string, std::set<std::string>>& shownKeys()
{
    static const std::map<std::string, std::set<std::string>> keys = [] {
        std::map<std::string, std::set<std::string>> found;
        std::istringstream lines(PrefixContent::systemIniText());
        std::string line, section;
        static const std::regex header(R"(^\[(\w+)\]$)");
        // No blank may stand before the "=", nor after the semicolon, which keeps prose out:
        // ";Key=1" yields key, while "; note=1" yields nothing.
        static const std::regex entry(R"(^;?([^=; ]+)=.*$)");
        std::smatch m;
        while (std::getline(lines, line)) {
            // Indexing by the section creates its entry, so a section shown without any keys still
            // counts as read.
            if (std::regex_match(line, m, header))
                found[section = lower(m[1])];
            else if (!section.empty() && std::regex_match(line, m, entry))
                found[section].insert(lower(m[1]));
        }
        return found;
    }();
    return keys;
}

} // namespace

bool SystemIniCheck::isReadSection(const std::string& section)
{
    return shownKeys().count(lower(section)) != 0;
}

bool SystemIniCheck::isRead(const std::string& section, const std::string& key)
{
    auto it = shownKeys().find(lower(section));
    if (it == shownKeys().end())
        return false;
    // Reached only when the new system.ini shows the section; the two special cases widen its
    // keys, not the list of sections.
    if (IniFile::sameName(section, AnyKeySection))
        return true;
    if (IniFile::sameName(section, PortSection) && std::regex_match(key, PortKey))
        return true;
    return it->second.count(lower(key)) != 0;
}

void SystemIniCheck::warnUnread(const IniFile& ini)
{
    for (const std::string& section : ini.sectionNames()) {
        if (!isReadSection(section)) {
            std::fprintf(stderr, "%s: system.ini [%s] is a section that nothing reads; ignored\n", programName(),
                printableText(section).c_str());
            continue;
        }
        std::set<std::string> warned;
        for (const auto& [key, value] : ini.entries(section)) {
            // The set holds lower-cased names, so Foo and FOO in one section give a single
            // warning, spelled as the first was.
            if (!isRead(section, key) && warned.insert(lower(key)).second)
                std::fprintf(stderr, "%s: system.ini [%s] %s is a key that nothing reads; ignored\n", programName(),
                    printableText(section).c_str(), printableText(key).c_str());
        }
    }
}

} // namespace hx
