// Small text helpers shared by the installer's parsers. Everything the
// installer parses is upper-cased ASCII and compared case-insensitively.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace pelvor {

// Skips blanks and tabs; returns the position of the first other character.
std::size_t skipBlanks(std::string_view text, std::size_t pos = 0);
// Removes trailing blanks and tabs in place.
void trimTrailingBlanks(std::string& text);
// Removes every occurrence of c in place.
void removeChar(std::string& text, char c);
// Upper-cases ASCII "a"-"z" only; other bytes stay as they are.
void toUpperAscii(std::string& text);
char toUpperAscii(char c);
// True when text begins with prefix, compared case-insensitively (ASCII).
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);
// Cuts text before its first NUL: the parsers see lines as C strings do.
std::string_view cString(std::string_view text);
// Copies value into a field that holds at most capacity - 1 characters;
// a longer value is cut there.
void copyBounded(std::string& field, std::string_view value, std::size_t capacity);

// printf-style formatting into a string of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatV(const char* fmt, va_list args);

// "?:\..." gets the drive letter in place of its leading "?".
void fillDriveLetter(std::string& path, char letter);

} // namespace pelvor
