// The server's own growable, NUL-terminated string.
//
// Positions are 1-based: character 1 is the first, length + 1 is the
// terminating NUL. Reading functions map any other position to the NUL;
// searching functions return 0 for "not found". Blanks, tabs and newlines
// separate words, so a profile value such as "0B 0B 0A" can be taken apart
// word by word. An empty string owns no memory: it points at one shared,
// static empty buffer that is never written.
//
// Edits work in place; the static `...Of` functions build a new String from
// a source and leave the source unchanged.
#pragma once

#include <cstdint>
#include <iosfwd>

class String {
public:
    String();
    String(const char* text);
    String(const char* text, std::uint32_t capacity);
    String(const String& other);
    String& operator=(const String& other);
    String& operator=(const char* text);
    ~String();

    void assign(const char* text);
    void assign(const String& other);
    void reserve(std::uint32_t n);

    const char* text() const { return m_chars; }
    std::uint32_t capacity() const { return m_capacity; }
    std::int32_t length() const;
    const char* at(std::int32_t pos) const;
    char* charRef(std::int32_t pos);
    char* charRef(std::uint32_t pos);
    bool equals(const char* other) const;
    bool differs(const char* other) const { return !equals(other); }

    // Searching. A start below 1 searches from the first character.
    std::int32_t find(const char* needle, std::int32_t start = 1) const;
    std::int32_t findChar(char c, std::int32_t start = 1) const;
    std::int32_t findAnyOf(const char* set, std::int32_t start = 1) const;
    std::int32_t findNoneOf(const char* set, std::int32_t start = 1) const;

    // Words.
    std::int32_t wordStart(std::int32_t pos) const;
    std::int32_t wordEnd(std::int32_t pos) const;
    std::int32_t wordIndex(std::int32_t start, std::int32_t n) const;
    std::int32_t wordCount() const;
    String word(std::int32_t n, std::int32_t start = 1) const;
    String subword(std::int32_t n, std::int32_t count, std::int32_t start = 1) const;

    // Editing in place.
    void substr(std::int32_t start, std::int32_t length, char pad = ' ');
    void leftPart(std::int32_t n, char pad = ' ');
    void rightPart(std::int32_t n, char pad = ' ');
    void overlay(const char* source, std::int32_t pos, std::int32_t length = -1, char pad = ' ');
    void insert(const char* source, std::int32_t pos, std::int32_t length = -1, char pad = ' ');
    void deleteRange(std::int32_t pos, std::int32_t length = -1);
    void translate(const char* outputTable, const char* inputTable, char pad = ' ');
    void toUpper();
    void toLower();

    // The same edits as new strings.
    static String substrOf(const char* source, std::int32_t start, std::int32_t length, char pad = ' ');
    static String leftPartOf(const char* source, std::int32_t n, char pad = ' ');
    static String rightPartOf(const char* source, std::int32_t n, char pad = ' ');
    static String overlayOf(
        const char* target, const char* source, std::int32_t pos, std::int32_t length = -1, char pad = ' ');
    static String insertOf(
        const char* target, const char* source, std::int32_t pos, std::int32_t length = -1, char pad = ' ');
    static String deleteRangeOf(const char* source, std::int32_t pos, std::int32_t length = -1);
    static String translateOf(const char* source, const char* outputTable, const char* inputTable, char pad = ' ');
    static String toUpperOf(const char* source);
    static String toLowerOf(const char* source);
    static String copies(const char* source, std::int32_t count);
    static String copies(const String& source, std::int32_t count) { return copies(source.text(), count); }

    std::uint16_t checksum() const;

    // Numbers.
    std::int32_t toInt(std::int32_t start = 1, std::int32_t length = -1) const;
    void setNumber(
        std::int32_t value, std::int32_t pos = 0, std::int32_t width = -1, char pad = ' ', std::int32_t radix = 10);

private:
    void swap(String& other);
    void replaceText(const char* text, std::uint32_t length);

    std::uint32_t m_capacity = 0;
    char* m_chars;
};

std::ostream& operator<<(std::ostream& out, const String& string);
