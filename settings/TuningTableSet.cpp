/*
 * Parses a profile value into a byte table and answers lookups in the finished tables. Lookups
 * only read tables that never change after construction, so they take no lock.
 */
#include "settings/TuningTableSet.h"

#include "base/String.h"

#include <cctype>

std::uint8_t TuningTableSet::value(int number, std::int32_t index) const
{
    if (number < 0 || number >= TableCount)
        return 0;
    auto const& bytes = m_tables[static_cast<std::size_t>(number)];
    // Must come before the clamping below: front() and back() are undefined on an empty vector.
    if (bytes.empty())
        return 0;
    if (index < 0)
        return bytes.front();
    if (static_cast<std::size_t>(index) >= bytes.size())
        return bytes.back();
    return bytes[static_cast<std::size_t>(index)];
}

static int hexDigit(char c)
{
    if (!std::isxdigit(static_cast<unsigned char>(c)))
        return -1;
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

std::vector<std::uint8_t> TuningTableSet::parseBytes(const char* value)
{
    String const text(value);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(text.wordCount()));
    for (std::int32_t pos = text.wordStart(1); pos != 0; pos = text.wordStart(text.wordEnd(pos))) {
        const char* word = text.at(pos);
        int const high = hexDigit(word[0]);
        if (high < 0) {
            bytes.push_back(0);
            continue;
        }
        // After a one-digit word this reads the blank or the end of the text, so low is -1 and the
        // digit counts alone: "7" gives 7, while "2F" gives 2 * 16 + 15 = 47.
        int const low = hexDigit(word[1]);
        bytes.push_back(static_cast<std::uint8_t>(low < 0 ? high : high * 16 + low));
    }
    return bytes;
}
