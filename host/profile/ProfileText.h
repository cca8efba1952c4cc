// The text forms of names and values in a profile file.
//
//   [Application]          an application; a name with odd characters is
//   ["odd]name"]           written quoted, with C-style escapes
//   Key=some text          a string value (stored with its terminating NUL)
//   Key="two\nlines"       a string value with characters that need escapes
//   Key=<05 00 00 00>      any other value: its bytes in hexadecimal
//   "odd=key"=value        a key with odd characters, quoted
//
// Escapes inside quotes: \\ \" \n \r \t and \xHH for any other control byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hx {

class ProfileText {
public:
    static std::string appLine(std::string_view name);
    static std::string keyLine(std::string_view key, std::string_view value);

    // The name of a "[...]" line; false when the line is not one.
    static bool parseAppLine(std::string_view line, std::string& name);
    // The key and value bytes of a "key=value" line; false when the line
    // is not one.
    static bool parseKeyLine(std::string_view line, std::string& key, std::string& value);

    static std::string quote(std::string_view bytes);
    // Reads a quoted text starting at text[pos] == '"'; pos ends after the
    // closing quote. False for a missing quote or a bad escape.
    static bool unquote(std::string_view text, std::size_t& pos, std::string& out);

private:
    static bool plainName(std::string_view name, std::string_view forbidden, std::string_view badFirst);
    static std::string encodeValue(std::string_view value);
    static bool decodeValue(std::string_view text, std::string& value);
};

} // namespace hx
