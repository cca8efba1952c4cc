/*
 * Holds zero-terminated text in a buffer that the object allocated or, when m_capacity is 0, in
 * one static empty buffer shared by strings without storage, which must be neither written nor
 * freed. Length is measured afresh from the terminator. Editing methods that may lengthen the text
 * build the result aside and store it through replaceText, while the static forms copy their
 * source and call the matching member. Positions count from 1, and the searches for a given text,
 * character or word return 0 when there is none.
 */
#include "base/String.h"

#include "base/Decimal.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Never written: every writing operation first replaces it with an owned
// buffer.
char s_emptyBuffer[1] = { 0 };
const char s_wordSeparators[] = " \t\n";

std::int32_t textLength(const char* text)
{
    return text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}

// Characters of `source` from 1-based `start` for `count` characters, with
// `pad` for positions outside the source.
std::string padded(const char* source, std::int32_t start, std::int32_t count, char pad)
{
    std::int32_t const length = textLength(source);
    std::string result;
    if (count <= 0)
        return result;
    result.reserve(static_cast<std::size_t>(count));
    // Counted in 64 bits, so start + count cannot overflow. padded("abc", 0, 5, '*') visits 0 to 4
    // and gives "*abc*".
    for (std::int64_t pos = start; pos < std::int64_t(start) + count; ++pos)
        result.push_back(pos >= 1 && pos <= length ? source[pos - 1] : pad);
    return result;
}

} // namespace

String::String()
    : m_chars(s_emptyBuffer)
{
}

String::String(const char* text)
    : String()
{
    assign(text);
}

String::String(const char* text, std::uint32_t capacity)
    : String()
{
    reserve(capacity);
    if (text)
        assign(text);
}

String::String(const String& other)
    : String()
{
    assign(other);
}

String& String::operator=(const String& other)
{
    assign(other);
    return *this;
}

String& String::operator=(const char* text)
{
    assign(text);
    return *this;
}

String::~String()
{
    if (m_capacity != 0)
        std::free(m_chars);
}

void String::swap(String& other)
{
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_chars, other.m_chars);
}

// n counts bytes including the terminator. The first allocation is exact and later ones leave room
// to grow: asking for 50 gives 100, asking for 4000 gives 6000. Growing moves the text, so
// pointers into the old buffer become invalid.
void String::reserve(std::uint32_t n)
{
    if (m_capacity >= n) {
        if (m_capacity == 0)
            m_chars = s_emptyBuffer;
        return;
    }
    if (m_capacity == 0) {
        // Zero-filled, so that bytes read into part of the buffer are never
        // followed by indeterminate ones.
        m_chars = static_cast<char*>(std::calloc(n, 1));
        m_capacity = n;
        return;
    }
    std::uint64_t const wanted = n < 2000 ? std::uint64_t(2) * n : (std::uint64_t(3) * n) / 2;
    // Near the top of the 32-bit range the growth is capped, never wrapped.
    std::uint32_t const grown = wanted > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(wanted);
    char* buffer = static_cast<char*>(std::calloc(grown, 1));
    std::memcpy(buffer, m_chars, m_capacity);
    std::free(m_chars);
    m_chars = buffer;
    m_capacity = grown;
}

// Copies through a temporary when the text lies inside this string's own
// buffer, which reserve may move.
void String::replaceText(const char* text, std::uint32_t length)
{
    // The danger is limited to text that needs a larger buffer, because reserve frees the old one;
    // otherwise memmove handles the overlap. The nested call gets text outside the buffer and so
    // does not come here again.
    if (m_capacity != 0 && text >= m_chars && text < m_chars + m_capacity && length + 1 > m_capacity) {
        std::string const copy(text, length);
        replaceText(copy.data(), length);
        return;
    }
    reserve(length + 1);
    std::memmove(m_chars, text, length);
    m_chars[length] = 0;
}

void String::assign(const char* text)
{
    replaceText(text ? text : "", static_cast<std::uint32_t>(textLength(text)));
}

void String::assign(const String& other)
{
    if (other.m_capacity != 0) {
        replaceText(other.m_chars, static_cast<std::uint32_t>(other.length()));
        return;
    }
    // A source without storage is empty; the own buffer is cut to nothing but kept for reuse.
    if (m_capacity != 0)
        m_chars[0] = 0;
}

std::int32_t String::length() const
{
    return textLength(m_chars);
}

const char* String::at(std::int32_t pos) const
{
    std::int32_t const len = length();
    // Positions outside the text lead to the terminator, so callers can read the result as an
    // empty string.
    if (pos < 1 || pos > len + 1)
        return m_chars + len;
    return m_chars + pos - 1;
}

char* String::charRef(std::int32_t pos)
{
    if (pos <= 0) {
        // A caller may write through the result: never hand out the shared
        // empty buffer.
        if (m_capacity == 0)
            reserve(1);
        return m_chars;
    }
    return charRef(static_cast<std::uint32_t>(pos));
}

char* String::charRef(std::uint32_t pos)
{
    if (pos == 0) {
        if (m_capacity == 0)
            reserve(1);
        return m_chars;
    }
    reserve(pos);
    return m_chars + pos - 1;
}

bool String::equals(const char* other) const
{
    return std::strcmp(m_chars, other ? other : "") == 0;
}

std::int32_t String::find(const char* needle, std::int32_t start) const
{
    start = start < 1 ? 1 : start;
    if (!needle || !*needle)
        return start;
    if (start > length() + 1)
        return 0;
    const char* hit = std::strstr(m_chars + start - 1, needle);
    return hit ? static_cast<std::int32_t>(hit - m_chars) + 1 : 0;
}

std::int32_t String::findChar(char c, std::int32_t start) const
{
    start = start < 1 ? 1 : start;
    std::int32_t const len = length();
    if (start > len + 1)
        return 0;
    // The count takes in the terminator: in "abc" from 1 it covers 4 bytes, so a search for the
    // zero character answers 4.
    const void* hit = std::memchr(m_chars + start - 1, c, static_cast<std::size_t>(len - start + 2));
    return hit ? static_cast<std::int32_t>(static_cast<const char*>(hit) - m_chars) + 1 : 0;
}

std::int32_t String::findAnyOf(const char* set, std::int32_t start) const
{
    start = start < 1 ? 1 : start;
    // With no match the result is length + 1, not 0: in "ab cd", looking for a blank gives 3 from
    // 1 and 6 from 4. A start past the end comes back unchanged, because at yields the terminator.
    return start + static_cast<std::int32_t>(std::strcspn(at(start), set ? set : ""));
}

std::int32_t String::findNoneOf(const char* set, std::int32_t start) const
{
    start = start < 1 ? 1 : start;
    return start + static_cast<std::int32_t>(std::strspn(at(start), set ? set : ""));
}

std::int32_t String::wordStart(std::int32_t pos) const
{
    pos = pos < 1 ? 1 : pos;
    if (pos > length())
        return 0;
    std::int32_t const first = findNoneOf(s_wordSeparators, pos);
    // Landing on the terminator means that nothing but separators was left. A pos inside a word is
    // itself returned as the start.
    return m_chars[first - 1] ? first : 0;
}

std::int32_t String::wordEnd(std::int32_t pos) const
{
    pos = pos < 1 ? 1 : pos;
    if (pos > length() + 1)
        return length() + 1;
    return findAnyOf(s_wordSeparators, pos);
}

// In " ab cd" word 1 starts at 2; wordEnd(2) is 4 and wordStart(4) is 5, the second word. Asking
// for a third ends at 0, as wordEnd(5) is 7, past the text. An n below 1 acts as 1.
std::int32_t String::wordIndex(std::int32_t start, std::int32_t n) const
{
    std::int32_t pos = wordStart(start);
    for (std::int32_t i = 1; i < n && pos != 0; ++i)
        pos = wordStart(wordEnd(pos));
    return pos;
}

std::int32_t String::wordCount() const
{
    std::int32_t count = 0;
    for (std::int32_t pos = wordStart(1); pos != 0; pos = wordStart(wordEnd(pos)))
        ++count;
    return count;
}

String String::word(std::int32_t n, std::int32_t start) const
{
    std::int32_t const first = wordIndex(start, n);
    if (first == 0)
        return String();
    return substrOf(m_chars, first, wordEnd(first) - first);
}

String String::subword(std::int32_t n, std::int32_t count, std::int32_t start) const
{
    std::int32_t const first = wordIndex(start, n);
    if (count == 0 || first == 0)
        return String();
    // Counts from first as word 1. In "a b c", n 2 and count 2 give first 3 and last 5, hence "b
    // c". A negative count or too few words leaves last at 0 and takes everything to the end.
    std::int32_t const last = count < 0 ? 0 : wordIndex(first, count);
    if (last == 0)
        return substrOf(m_chars, first, -1);
    return substrOf(m_chars, first, wordEnd(last) - first);
}

void String::substr(std::int32_t start, std::int32_t count, char pad)
{
    std::int32_t const len = length();
    if (count < 0)
        count = start > len ? 0 : len - start + 1;
    std::string const result = padded(m_chars, start, count, pad);
    replaceText(result.data(), static_cast<std::uint32_t>(result.size()));
}

void String::leftPart(std::int32_t n, char pad)
{
    substr(1, n, pad);
}

void String::rightPart(std::int32_t n, char pad)
{
    // A negative count asks for the rest from beyond the end: nothing.
    if (n < 0)
        n = 0;
    // Going back n from the end may start before 1, and the pad fills there: "abc" with n 5 starts
    // at -1 and ends up right-aligned behind two pads.
    substr(length() - n + 1, n, pad);
}

void String::overlay(const char* source, std::int32_t pos, std::int32_t count, char pad)
{
    if (count < 0)
        count = textLength(source);
    if (pos <= 0 || count == 0)
        return;
    std::int32_t const len = length();
    std::string result(m_chars, static_cast<std::size_t>(len));
    // The gap up to pos is padded: "X" on "ab" at 5 with '.' gives "ab..X". Text behind the piece
    // stays.
    if (pos > len + 1)
        result.append(static_cast<std::size_t>(pos - len - 1), pad);
    std::string const piece = padded(source, 1, count, pad);
    std::size_t const at = static_cast<std::size_t>(pos - 1);
    if (result.size() < at + piece.size())
        result.resize(at + piece.size());
    result.replace(at, piece.size(), piece);
    replaceText(result.data(), static_cast<std::uint32_t>(result.size()));
}

void String::insert(const char* source, std::int32_t pos, std::int32_t count, char pad)
{
    if (count < 0)
        count = textLength(source);
    pos = pos < 0 ? 0 : pos;
    std::int32_t const len = length();
    std::string result(m_chars, static_cast<std::size_t>(len));
    // Here pos is the number of characters kept in front, so 0 inserts at the start and "X" into
    // "ab" at 1 gives "aXb".
    if (pos > len)
        result.append(static_cast<std::size_t>(pos - len), pad);
    result.insert(static_cast<std::size_t>(pos), padded(source, 1, count, pad));
    replaceText(result.data(), static_cast<std::uint32_t>(result.size()));
}

void String::deleteRange(std::int32_t pos, std::int32_t count)
{
    std::int32_t const len = length();
    // An empty string leaves here, so the shared buffer is not written.
    if (pos <= 0 || pos > len || count == 0)
        return;
    if (count < 0 || count > len - pos) {
        m_chars[pos - 1] = 0;
        return;
    }
    // The + 2 takes the terminator along: for "abcdef", pos 2 and count 2, the 4 bytes of "def"
    // and its zero move down and leave "adef".
    std::memmove(m_chars + pos - 1, m_chars + pos - 1 + count, static_cast<std::size_t>(len - pos - count + 2));
}

void String::translate(const char* outputTable, const char* inputTable, char pad)
{
    if (!inputTable || !*inputTable || m_capacity == 0)
        return;
    std::int32_t const outLength = textLength(outputTable);
    for (char* c = m_chars; *c; ++c) {
        // The last occurrence decides when a character is listed twice: with input "aba" and
        // output "123", 'a' becomes '3'.
        const char* last = std::strrchr(inputTable, *c);
        if (!last)
            continue;
        std::int32_t const index = static_cast<std::int32_t>(last - inputTable);
        *c = index < outLength ? outputTable[index] : pad;
        // A zero has just ended the text; going on would step over it into the old tail.
        if (*c == 0)
            break;
    }
}

void String::toUpper()
{
    for (char* c = m_chars; m_capacity != 0 && *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

void String::toLower()
{
    for (char* c = m_chars; m_capacity != 0 && *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

String String::substrOf(const char* source, std::int32_t start, std::int32_t length, char pad)
{
    String result(source);
    result.substr(start, length, pad);
    return result;
}

String String::leftPartOf(const char* source, std::int32_t n, char pad)
{
    String result(source);
    result.leftPart(n, pad);
    return result;
}

String String::rightPartOf(const char* source, std::int32_t n, char pad)
{
    String result(source);
    result.rightPart(n, pad);
    return result;
}

String String::overlayOf(const char* target, const char* source, std::int32_t pos, std::int32_t length, char pad)
{
    String result(target);
    result.overlay(source, pos, length, pad);
    return result;
}

String String::insertOf(const char* target, const char* source, std::int32_t pos, std::int32_t length, char pad)
{
    String result(target);
    result.insert(source, pos, length, pad);
    return result;
}

String String::deleteRangeOf(const char* source, std::int32_t pos, std::int32_t length)
{
    String result(source);
    result.deleteRange(pos, length);
    return result;
}

String String::translateOf(const char* source, const char* outputTable, const char* inputTable, char pad)
{
    String result(source);
    result.translate(outputTable, inputTable, pad);
    return result;
}

String String::toUpperOf(const char* source)
{
    String result(source);
    result.toUpper();
    return result;
}

String String::toLowerOf(const char* source)
{
    String result(source);
    result.toLower();
    return result;
}

String String::copies(const char* source, std::int32_t count)
{
    std::int32_t const len = textLength(source);
    String result;
    if (count <= 0 || len == 0)
        return result;
    std::string text;
    text.reserve(static_cast<std::size_t>(len) * static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        text.append(source, static_cast<std::size_t>(len));
    result.replaceText(text.data(), static_cast<std::uint32_t>(text.size()));
    return result;
}

std::uint16_t String::checksum() const
{
    std::uint32_t sum = 0;
    std::int32_t const len = length();
    auto const* bytes = reinterpret_cast<const unsigned char*>(m_chars);
    for (std::int32_t i = 0; i < len; i += 2) {
        // Bytes pair up low byte first, an odd last one with a zero high byte. Folding the carry
        // back in keeps sum within 16 bits. "ab" gives 0x6261, inverted 0x9D9E; an empty string
        // gives 0xFFFF.
        sum += bytes[i] | (i + 1 < len ? bytes[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::int32_t String::toInt(std::int32_t start, std::int32_t count) const
{
    if (count == 0)
        return 0;
    // A start outside the text, 0 included, reaches the terminator and so reads as 0.
    const char* from = at(start);
    std::int32_t const rest = textLength(from);
    if (count < 0 || count > rest)
        count = rest;
    // Cut to count first, because parse would read on through following digits: "12345" from 2 for
    // 2 gives 23.
    return Decimal::parse(std::string(from, static_cast<std::size_t>(count)).c_str());
}

void String::setNumber(std::int32_t value, std::int32_t pos, std::int32_t width, char pad, std::int32_t radix)
{
    std::string const digits = Decimal::format(value, radix);
    std::int32_t const digitCount = static_cast<std::int32_t>(digits.size());
    // Position 0 replaces the whole text, a negative one appends, and a positive one overwrites in
    // place.
    if (pos == 0) {
        assign("");
        pos = 1;
    } else if (pos < 0) {
        pos = length() + 1;
    }
    if (width < 0)
        width = digitCount;
    std::string field;
    // 42 in width 5 with pad '0' becomes "00042"; a width too small keeps the leading digits, so
    // 12345 in 3 becomes "123".
    if (width > digitCount)
        field.assign(static_cast<std::size_t>(width - digitCount), pad).append(digits);
    else
        field = digits.substr(0, static_cast<std::size_t>(width));
    overlay(field.c_str(), pos, width, ' ');
}

std::ostream& operator<<(std::ostream& out, const String& string)
{
    return out << string.text();
}
