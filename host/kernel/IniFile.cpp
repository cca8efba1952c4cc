/*
 * Parses ini text into a list of sections in file order and answers queries by scanning that list.
 * Sections of the same name stay separate when parsed; the queries bring them together, value by
 * taking the last match and entries by joining their lines in order.
 */
#include "IniFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hx {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Every byte counts: a name with a NUL in it is not the name before the NUL.
bool IniFile::sameName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The size test comes first because std::equal reads as many bytes of b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : m_sections) {
        bool seen = std::any_of(
            names.begin(), names.end(), [&](const std::string& name) { return sameName(name, section.name); });
        if (!seen)
            names.push_back(section.name);
    }
    return names;
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile ini;
    Section* current = nullptr;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // A last line without a newline uses up the rest, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // In "[Main]" the bracket closes at 5, so 4 characters from 1 give "Main"; without a
            // closing bracket the rest of the line is the name.
            std::string name(trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            ini.m_sections.push_back({ name, {} });
            // Taken anew after each push_back, which may move the sections and leave the old
            // pointer dangling.
            current = &ini.m_sections.back();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || !current)
            continue;
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        current->entries.emplace_back(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
    }
    return ini;
}

bool IniFile::readAll(int fd, std::string* text)
{
    text->clear();
    char buffer[16384];
    for (;;) {
        ssize_t const n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the input and succeeds; after an error the text keeps what was read
        // before it.
        if (n <= 0)
            return n == 0;
        text->append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    // A key repeated (or a section split in two) keeps its last value, as
    // an editor appending a line would expect.
    std::optional<std::string> found;
    for (const Section& s : m_sections) {
        if (!sameName(s.name, section))
            continue;
        for (const auto& [k, v] : s.entries) {
            if (sameName(k, key))
                found = v;
        }
    }
    return found;
}

IniFile::Entries IniFile::entries(std::string_view section) const
{
    Entries all;
    for (const Section& s : m_sections) {
        if (sameName(s.name, section))
            all.insert(all.end(), s.entries.begin(), s.entries.end());
    }
    return all;
}

} // namespace hx
