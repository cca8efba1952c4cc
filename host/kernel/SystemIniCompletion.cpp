#include "SystemIniCompletion.h"

#include <halvix/host/PrefixContent.h>

#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace hx {

namespace {

const std::regex Header(R"(^\s*\[([^\]]*)\]\s*$)");
// A key line, in force or commented out: the user's own ";Key=..." counts
// as shown too, so a second init adds nothing.
const std::regex KeyLine(R"(^\s*;?\s*([A-Za-z0-9_<>$.-]+)\s*=.*$)");

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// One key of the new system.ini with the comment lines just above it.
struct Block {
    std::string key;
    std::vector<std::string> lines;
};

struct Section {
    std::string name;
    std::vector<Block> blocks;
};

std::vector<Section> newSections()
{
    std::vector<Section> sections;
    std::vector<std::string> comments;
    std::smatch m;
    for (const std::string& line : linesOf(PrefixContent::systemIniText())) {
        if (std::regex_match(line, m, Header)) {
            sections.push_back({ m[1], {} });
            comments.clear();
        } else if (!sections.empty() && std::regex_match(line, m, KeyLine) && line.rfind("; ", 0) != 0) {
            Block block { lower(m[1]), comments };
            block.lines.push_back(line.front() == ';' ? line : ";" + line);
            sections.back().blocks.push_back(block);
            comments.clear();
        } else if (!line.empty() && line.front() == ';') {
            comments.push_back(line);
        }
    }
    return sections;
}

} // namespace

std::string SystemIniCompletion::completed(const std::string& text, int* added)
{
    *added = 0;
    std::vector<std::string> lines = linesOf(text);
    // Where each of the user's sections is, and the keys it shows.
    struct Place {
        std::string name;
        std::size_t header;
    };
    std::vector<Place> places;
    std::set<std::pair<std::string, std::string>> shown;
    std::smatch m;
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (std::regex_match(lines[i], m, Header)) {
            section = lower(m[1]);
            places.push_back({ section, i });
        } else if (std::regex_match(lines[i], m, KeyLine)) {
            shown.insert({ section, lower(m[1]) });
        }
    }
    // Insertions from the bottom up, so that earlier places stay right.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> inserts;
    std::vector<std::string> appended;
    for (const Section& wanted : newSections()) {
        std::string const name = lower(wanted.name);
        std::vector<std::string> missing;
        for (const Block& block : wanted.blocks) {
            if (!shown.count({ name, block.key })) {
                missing.insert(missing.end(), block.lines.begin(), block.lines.end());
                ++*added;
            }
        }
        if (missing.empty())
            continue;
        auto place = std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.name == name; });
        if (place == places.end()) {
            appended.push_back("");
            appended.push_back("[" + wanted.name + "]");
            appended.insert(appended.end(), missing.begin(), missing.end());
            continue;
        }
        // The end of that section: before the next header, above the blank
        // lines that part it from the next.
        std::size_t end = place + 1 == places.end() ? lines.size() : (place + 1)->header;
        while (end > place->header + 1 && lines[end - 1].find_first_not_of(" \t\r") == std::string::npos)
            --end;
        inserts.push_back({ end, missing });
    }
    if (*added == 0)
        return text;
    std::sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, block] : inserts)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    lines.insert(lines.end(), appended.begin(), appended.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

} // namespace hx
