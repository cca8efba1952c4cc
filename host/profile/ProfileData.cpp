/*
 * Holds a profile as ordered lines under ordered applications, with hash maps that give the
 * position of each name in its vector. parse() fills both levels, the queries go through the maps,
 * and serialize() walks the vectors so that file order survives. The maps hold positions, not
 * pointers: appending keeps them valid, but after an erase the level concerned must be reindexed
 * before the next lookup. The bool from a change tells the caller whether the file needs writing
 * at all.
 */
#include "ProfileData.h"

#include "ProfileText.h"

namespace hx {

namespace {

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isComment(std::string_view line)
{
    std::size_t const first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
}

// "A" and "B" give A 0 B 0 0, five bytes; no names give one NUL.
std::string nameList(std::vector<const std::string*> const& names)
{
    std::string list;
    for (const std::string* name : names) {
        list += *name;
        list += '\0';
    }
    list += '\0';
    return list;
}

} // namespace

void ProfileData::Application::reindex()
{
    // Clearing first also drops the entry of a key whose line was erased, which the loop alone
    // would leave behind.
    keys.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isKey)
            keys[lines[i].key] = i;
    }
}

void ProfileData::reindex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_applications.size(); ++i)
        m_index[m_applications[i].name] = i;
}

ProfileData::Application& ProfileData::application(const std::string& name)
{
    auto it = m_index.find(name);
    if (it != m_index.end())
        return m_applications[it->second];
    // The size before the append is the position the new application gets, so this has to come
    // before push_back.
    m_index[name] = m_applications.size();
    m_applications.push_back(Application { name, {}, {} });
    return m_applications.back();
}

ProfileData ProfileData::parse(std::string_view text, const Warning& warn)
{
    ProfileData data;
    Application* current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        ++number;
        // A kept line is written back as it was read, its CR included: a
        // line ending in CR would otherwise lose one at every rewrite.
        std::string_view const raw = line;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines are not kept; serialize() puts its own between sections.
        if (isBlank(line))
            continue;
        std::string name, value;
        // Comments are ruled out first, so a commented-out section line never starts a section.
        if (!isComment(line) && ProfileText::parseAppLine(line, name)) {
            // The pointer stays good until the next application line: only application() grows the
            // vector here, and its result replaces current at once.
            current = &data.application(name);
            continue;
        }
        // A key line ahead of the first section belongs to no application; it falls through, is
        // warned about and goes to the preamble.
        if (current && !isComment(line) && ProfileText::parseKeyLine(line, name, value)) {
            // A key given twice keeps its first place and its last value.
            auto it = current->keys.find(name);
            if (it != current->keys.end())
                current->lines[it->second].value = std::move(value);
            else {
                // The index entry is made first because the next line moves name away.
                current->keys[name] = current->lines.size();
                current->lines.push_back(Line { true, std::move(name), std::move(value) });
            }
            continue;
        }
        // A comment is kept without a warning.
        if (!isComment(line) && warn)
            warn(number, line);
        Line kept { false, {}, std::string(raw) };
        if (current)
            current->lines.push_back(std::move(kept));
        else
            data.m_preamble.push_back(std::move(kept.value));
    }
    return data;
}

std::string ProfileData::serialize() const
{
    std::string text;
    for (auto const& line : m_preamble)
        text += line + "\n";
    bool first = true;
    for (auto const& app : m_applications) {
        // Skipped before first is touched, so an application without lines leaves neither a
        // heading nor a blank line.
        if (app.lines.empty())
            continue;
        // Sections are set apart by one blank line; a leading comment stays
        // with the first section.
        if (!first)
            text += "\n";
        first = false;
        text += ProfileText::appLine(app.name) + "\n";
        // Key lines are built afresh from key and value, while kept lines go out as their raw
        // text.
        for (auto const& line : app.lines)
            text += (line.isKey ? ProfileText::keyLine(line.key, line.value) : line.value) + "\n";
    }
    return text;
}

const std::string* ProfileData::find(const std::string& app, const std::string& key) const
{
    auto it = m_index.find(app);
    if (it == m_index.end())
        return nullptr;
    Application const& found = m_applications[it->second];
    auto line = found.keys.find(key);
    // The pointer leads into the lines and is void once the contents change or are parsed again.
    return line == found.keys.end() ? nullptr : &found.lines[line->second].value;
}

bool ProfileData::hasApplication(const std::string& app) const
{
    auto it = m_index.find(app);
    // An application left with nothing but comments or unreadable lines counts as absent, and
    // applicationList() omits it by the same test.
    return it != m_index.end() && !m_applications[it->second].keys.empty();
}

std::string ProfileData::applicationList() const
{
    std::vector<const std::string*> names;
    for (auto const& app : m_applications) {
        if (!app.keys.empty())
            names.push_back(&app.name);
    }
    return nameList(names);
}

std::string ProfileData::keyList(const std::string& app) const
{
    std::vector<const std::string*> names;
    auto it = m_index.find(app);
    if (it != m_index.end()) {
        // The lines are walked, not the keys map, because an unordered map would lose the file
        // order.
        for (auto const& line : m_applications[it->second].lines) {
            if (line.isKey)
                names.push_back(&line.key);
        }
    }
    return nameList(names);
}

bool ProfileData::set(const std::string& app, const std::string& key, const std::string& value)
{
    // A missing application is created here, and it is never left empty, since a key that is not
    // found in it is appended below.
    Application& target = application(app);
    auto it = target.keys.find(key);
    if (it != target.keys.end()) {
        std::string& stored = target.lines[it->second].value;
        // Reporting no change for an equal value lets ProfileFile::modify() leave the file on disk
        // alone.
        if (stored == value)
            return false;
        stored = value;
        return true;
    }
    target.keys[key] = target.lines.size();
    target.lines.push_back(Line { true, key, value });
    return true;
}

bool ProfileData::removeKey(const std::string& app, const std::string& key)
{
    auto it = m_index.find(app);
    if (it == m_index.end())
        return false;
    Application& target = m_applications[it->second];
    auto line = target.keys.find(key);
    if (line == target.keys.end())
        return false;
    // With a, b, c at 0, 1, 2, erasing b moves c to 1 while the map still says 2, hence the
    // reindex right after it.
    target.lines.erase(target.lines.begin() + static_cast<std::ptrdiff_t>(line->second));
    target.reindex();
    // Lines kept from a hand edit keep the section alive.
    if (target.lines.empty())
        removeApplication(app);
    // target may be gone by now, as removeApplication() erases the element it refers to.
    return true;
}

bool ProfileData::removeApplication(const std::string& app)
{
    auto it = m_index.find(app);
    if (it == m_index.end())
        return false;
    // Comments and unreadable lines kept in the section go with it. Later applications move down
    // by one, so m_index is rebuilt next.
    m_applications.erase(m_applications.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    return true;
}

} // namespace hx
