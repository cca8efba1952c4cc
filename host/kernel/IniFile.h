// A parsed ini text: "[Section]" headers and "key=value" lines; lines that
// start with ';' or '#' are comments. Sections and keys compare
// case-insensitively; values are trimmed of surrounding blanks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hx {

class IniFile {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    static IniFile parse(std::string_view text);
    // The whole text behind a descriptor; false when it cannot be read.
    static bool readAll(int fd, std::string* text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    Entries entries(std::string_view section) const;
    // The sections' names in file order, a name given twice once.
    std::vector<std::string> sectionNames() const;
    static bool sameName(std::string_view a, std::string_view b);

private:
    struct Section {
        std::string name;
        Entries entries;
    };

    std::vector<Section> m_sections;
};

} // namespace hx
