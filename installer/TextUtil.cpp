/*
 * Gives the parsers their text primitives: blank handling, ASCII-only case folding and comparison,
 * bounded copies and printf-style formatting. The case-insensitive comparisons rest on the
 * single-character toUpperAscii, and format hands its arguments to formatV. No state is kept
 * between calls.
 */
#include "installer/TextUtil.h"

#include <cstdio>
#include <vector>

namespace pelvor {

std::size_t skipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    return pos;
}

void trimTrailingBlanks(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

void removeChar(std::string& text, char c)
{
    std::erase(text, c);
}

char toUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void toUpperAscii(std::string& text)
{
    for (char& c : text)
        c = toUpperAscii(c);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toUpperAscii(a[i]) != toUpperAscii(b[i]))
            return false;
    }
    return true;
}

std::string_view cString(std::string_view text)
{
    // Without a NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

void copyBounded(std::string& field, std::string_view value, std::size_t capacity)
{
    // One place is left for a terminator: capacity 8 keeps 7 characters, and 0 is handled apart
    // because 0 - 1 would wrap to a huge length.
    field.assign(value.substr(0, capacity == 0 ? 0 : capacity - 1));
}

std::string formatV(const char* fmt, va_list args)
{
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and args stays fresh for the
    // second.
    va_copy(copy, args);
    char small[512];
    int needed = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    // A text of 512 characters needs 513 bytes, so from 512 on it is formatted again.
    if (static_cast<std::size_t>(needed) < sizeof small)
        return std::string(small, static_cast<std::size_t>(needed));
    std::vector<char> big(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<std::size_t>(needed));
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatV(fmt, args);
    va_end(args);
    return text;
}

void fillDriveLetter(std::string& path, char letter)
{
    if (!path.empty() && path[0] == '?')
        path[0] = letter;
}

} // namespace pelvor
