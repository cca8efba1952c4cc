// A message file: numbered texts, one "NNNN=text" line each (leading zeros
// allowed); lines that start with '#' and blank lines are ignored. In a text
// \n \r \t \\ stand for newline, CR, tab and backslash; what follows '=' is
// the whole message, nothing is added.
#pragma once

#include <halvix/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hx {

class MessageFile {
public:
    static MessageFile parse(std::string_view text);
    static std::optional<MessageFile> load(const std::filesystem::path& path);

    // The text with its escapes resolved; null when the number is missing.
    const std::string* find(ULONG number) const;

    // Replaces %1 to %9 by the insertions and %% by '%'. A %n beyond the
    // insertions given stands for nothing, and *missingInsertion is set.
    static std::string insert(
        const std::string& text, const char* const* insertions, ULONG count, bool* missingInsertion);

private:
    std::map<ULONG, std::string> m_texts;
};

} // namespace hx
