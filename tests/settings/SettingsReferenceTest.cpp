// docs/settings.md is the reference of velmar's settings: every key the
// settings code reads is in one of its tables, with the default the code
// reads it with. The keys and defaults are found in the sources
// themselves, so that a key added or a default changed later without its
// row here is caught.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Key -> default, from every read of the settings code: the named readers
// of Settings.cpp (readLetter's default is the first letter, "N") and the
// rows of the tuning tables.
std::map<std::string, std::string> keysTheCodeReads(const fs::path& settings)
{
    std::map<std::string, std::string> keys;
    static const std::regex withDefault(R"re(read(?:Flag|Number|ControlPanelValue)\(\s*"(\w+)",\s*"([^"]*)")re");
    static const std::regex letter(R"re(readLetter\(\s*"(\w+)",)re");
    static const std::regex presence(R"re(readPresence\(\s*"(\w+)"\))re");
    static const std::regex table(R"re(\{\s*"(SX_\w+)",\s*"([^"]*)"\s*\})re");
    for (const auto& entry : fs::directory_iterator(settings)) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::string const text = readText(entry.path());
        for (const std::regex* pattern : { &withDefault, &table })
            for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
                keys[(*it)[1]] = (*it)[2];
        for (std::sregex_iterator it(text.begin(), text.end(), letter), end; it != end; ++it)
            keys[(*it)[1]] = "N";
        for (std::sregex_iterator it(text.begin(), text.end(), presence), end; it != end; ++it)
            keys.try_emplace((*it)[1], "");
    }
    return keys;
}

// Key -> the default column of its row: "| `Key` | ... | `Default` |" in
// the settings table (third column) or "| `Key` | `Default` | ..." in the
// tables of the tuning keys and window-system values (second column).
std::map<std::string, std::string> rowsOfTheReference(const std::string& text)
{
    std::map<std::string, std::string> rows;
    std::istringstream lines(text);
    std::string line;
    static const std::regex cell(R"(\|\s*([^|]*?)\s*(?=\|))");
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        for (std::sregex_iterator it(line.begin(), line.end(), cell), end; it != end; ++it)
            cells.push_back((*it)[1]);
        if (cells.size() < 3 || cells[0].size() < 3 || cells[0].front() != '`' || cells[0].back() != '`')
            continue;
        std::string const key = cells[0].substr(1, cells[0].size() - 2);
        std::string const value = cells.size() >= 5 ? cells[2] : cells[1];
        rows[key] = value.size() >= 2 && value.front() == '`' ? value.substr(1, value.size() - 2) : value;
    }
    return rows;
}

TEST(SettingsReference, NamesEveryKeyTheSettingsCodeReadsWithItsDefault)
{
    const char* source = std::getenv("HX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run under CTest, which names the source tree";
    auto const keys = keysTheCodeReads(fs::path(source) / "settings");
    // Sixteen settings, seven tables, three window-system values.
    EXPECT_GE(keys.size(), 26u) << "the sources' reads were not found";
    auto const rows = rowsOfTheReference(readText(fs::path(source) / "docs" / "settings.md"));
    for (const auto& [key, defaultValue] : keys) {
        SCOPED_TRACE(key);
        auto row = rows.find(key);
        if (row == rows.end()) {
            ADD_FAILURE() << "no row for " << key << " in docs/settings.md";
        } else if (!defaultValue.empty()) {
            EXPECT_EQ(row->second, defaultValue);
        }
    }
}

} // namespace
