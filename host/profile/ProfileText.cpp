/*
 * Turns names and value bytes into lines of a text profile and reads such lines back into the same
 * bytes. Writing takes the plainest form that reading can undo: text as it stands, then quoted
 * with escapes, then hexadecimal. Reading tells the forms apart by how a name or value begins, so
 * writing quotes whatever would begin like another form. The parsers may have changed their output
 * arguments even when they return false.
 */
#include "ProfileText.h"

namespace hx {

namespace {

// Bytes from 0x80 up do not count as controls, so UTF-8 text passes unescaped.
bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char s_hexDigits[] = "0123456789ABCDEF";

// Plain names and values never begin or end with blanks (those are written
// quoted), so blanks a person puts around them, or around '=', are dropped.
std::string_view trimmed(std::string_view text)
{
    std::size_t const first = text.find_first_not_of(" \t");
    // Text of blanks alone gives an empty view; without this test first would be npos and substr()
    // would throw.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Text that a person reads as it stands: no control characters, and no
// blanks at either end that an editor would silently lose.
bool readableAsItStands(std::string_view text)
{
    for (unsigned char c : text) {
        if (isControl(c))
            return false;
    }
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

} // namespace

std::string ProfileText::quote(std::string_view bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (isControl(c)) {
                out += "\\x";
                // The high four bits come first: byte 0x1B gives 1 and then B.
                out += s_hexDigits[c >> 4];
                out += s_hexDigits[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Moves pos only on success; on failure out may hold the part read so far.
bool ProfileText::unquote(std::string_view text, std::size_t& pos, std::string& out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    out.clear();
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Both digits must lie inside the text: \x0A gives 0 and 10, so byte 10. i is on the x
            // here, and adding 2 leaves it on the last digit for the loop to step past.
            int const high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            int const low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// forbidden holds characters that would end the name early wherever they stand, badFirst those
// that would make the line look like another kind. An empty name is not plain either, so it is
// written as a pair of quotes.
bool ProfileText::plainName(std::string_view name, std::string_view forbidden, std::string_view badFirst)
{
    if (name.empty() || !readableAsItStands(name) || badFirst.find(name.front()) != std::string_view::npos)
        return false;
    return name.find_first_of(forbidden) == std::string_view::npos;
}

std::string ProfileText::appLine(std::string_view name)
{
    if (plainName(name, "]", "\""))
        return "[" + std::string(name) + "]";
    return "[" + quote(name) + "]";
}

std::string ProfileText::encodeValue(std::string_view value)
{
    // A string has exactly one NUL, at its end. The bytes a, NUL, b, NUL therefore go to
    // hexadecimal as <61 00 62 00>, and an empty value becomes <>.
    bool const isString = !value.empty() && value.back() == '\0' && value.find('\0') == value.size() - 1;
    if (isString) {
        std::string_view const text = value.substr(0, value.size() - 1);
        // An opening quote or < would make decodeValue() choose another form. A lone NUL is
        // written as nothing, giving "Key=", which reads back as that NUL.
        if (readableAsItStands(text) && (text.empty() || (text.front() != '"' && text.front() != '<')))
            return std::string(text);
        return quote(text);
    }
    std::string out = "<";
    for (unsigned char c : value) {
        if (out.size() > 1)
            out += ' ';
        out += s_hexDigits[c >> 4];
        out += s_hexDigits[c & 0xF];
    }
    return out + ">";
}

std::string ProfileText::keyLine(std::string_view key, std::string_view value)
{
    std::string const name = plainName(key, "=", "\"[;#") ? std::string(key) : quote(key);
    return name + "=" + encodeValue(value);
}

bool ProfileText::parseAppLine(std::string_view line, std::string& name)
{
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    if (line[1] != '"') {
        name = trimmed(line.substr(1, line.size() - 2));
        // An unquoted ] inside the name is refused, which matches appLine() quoting such a name.
        return !name.empty() && name.find(']') == std::string::npos;
    }
    std::size_t pos = 1;
    // The closing quote must stand right before the final ], which puts pos at size - 1.
    return unquote(line, pos, name) && pos == line.size() - 1;
}

bool ProfileText::decodeValue(std::string_view text, std::string& value)
{
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        if (!unquote(text, pos, value) || pos != text.size())
            return false;
        // Puts back the terminating NUL that encodeValue() leaves out of the text.
        value += '\0';
        return true;
    }
    if (!text.empty() && text.front() == '<') {
        // A lone < fails here too, which keeps text.size() - 2 below from wrapping.
        if (text.back() != '>')
            return false;
        value.clear();
        std::string_view const hex = text.substr(1, text.size() - 2);
        for (std::size_t i = 0; i < hex.size();) {
            if (hex[i] == ' ' || hex[i] == '\t') {
                ++i;
                continue;
            }
            int const high = hexValue(hex[i]);
            // The two digits of a byte must be adjacent: <0500> equals <05 00>, but <5 0> fails.
            int const low = i + 1 < hex.size() ? hexValue(hex[i + 1]) : -1;
            if (high < 0 || low < 0)
                return false;
            value += static_cast<char>(high * 16 + low);
            i += 2;
        }
        return true;
    }
    value.assign(text);
    value += '\0';
    return true;
}

bool ProfileText::parseKeyLine(std::string_view line, std::string& key, std::string& value)
{
    line = trimmed(line);
    std::size_t valueStart;
    if (!line.empty() && line.front() == '"') {
        std::size_t pos = 0;
        if (!unquote(line, pos, key))
            return false;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return false;
        valueStart = pos + 1;
    } else {
        // The first = splits the line, so a value may contain more of them: a=b=c gives key a and
        // value b=c. The npos test also guards front() on an empty line.
        std::size_t const equals = line.find('=');
        if (equals == std::string_view::npos || line.front() == '[')
            return false;
        key = trimmed(line.substr(0, equals));
        if (key.empty())
            return false;
        valueStart = equals + 1;
    }
    return decodeValue(trimmed(line.substr(valueStart)), value);
}

} // namespace hx
