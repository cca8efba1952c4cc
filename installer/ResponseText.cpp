/*
 * Parses response text line by line and stores the values of known keys through their KeySpec
 * rows. parseLine() sorts out comments and INCLUDE lines and leaves the rest to applyKeys(). The
 * include handler may call parse() again on this object: the file count and the limit flag are
 * shared across that nesting, while each parse() has its own splitter and line.
 */
#include "installer/ResponseText.h"

#include "installer/LineSplitter.h"
#include "installer/TextUtil.h"

namespace pelvor {

ResponseText::ResponseText(std::span<const KeySpec> keys, IncludeHandler include, LimitHandler limit)
    : m_keys(keys)
    , m_include(std::move(include))
    , m_limit(std::move(limit))
{
}

bool ResponseText::admitFile(const std::string& name, int depth)
{
    // A refusal for depth does not raise the count, so a later, shallower INCLUDE can still be
    // admitted.
    if (depth > MaxDepth || m_files >= MaxFiles) {
        if (m_limit && !m_limitReached)
            m_limit(name);
        m_limitReached = true;
        return false;
    }
    ++m_files;
    return true;
}

void ResponseText::parse(std::string_view text, int depth)
{
    LineSplitter lines(text);
    std::string line;
    while (lines.next(line))
        parseLine(line.substr(skipBlanks(line)), depth);
}

void ResponseText::parseLine(std::string line, int depth)
{
    // This covers the whole line, so values and included file names are upper-cased too.
    toUpperAscii(line);
    if (!line.empty() && line[0] == '*')
        return;
    line.resize(std::min(line.size(), line.find('\n')));
    if (line.empty())
        return;

    if (line.starts_with("INCLUDE")) {
        std::size_t pos = skipBlanks(line, 7);
        if (pos < line.size() && line[pos] == '=') {
            std::string name = line.substr(skipBlanks(line, pos + 1));
            trimTrailingBlanks(name);
            if (m_include && admitFile(name, depth + 1))
                m_include(name, *this, depth + 1);
            return;
        }
    }
    applyKeys(line);
}

void ResponseText::applyKeys(const std::string& line)
{
    std::string_view rest = line;
    // The order of the rows matters: with DRIVE before OVERWRITE, "DRIVE OVERWRITE=NO" drops DRIVE
    // and then sets OVERWRITE to "NO".
    for (const KeySpec& key : m_keys) {
        if (!startsWithNoCase(rest, key.name))
            continue;
        std::size_t pos = skipBlanks(rest, key.name.size());
        if (pos < rest.size() && rest[pos] == '=') {
            std::string value(rest.substr(skipBlanks(rest, pos + 1)));
            trimTrailingBlanks(value);
            key.apply(value);
            return;
        }
        // Without "=" the later keys are tried on what follows this name.
        rest = rest.substr(pos);
    }
}

} // namespace pelvor
