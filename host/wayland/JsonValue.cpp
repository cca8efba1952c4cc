/*
 * Parses JSON text into a tree of values and reads that tree without failing on a wrong type.
 * Reader moves one position, m_at, through the text: each parse method starts on the first
 * character of its construct and, on success, leaves m_at just behind it. A fault is recorded by
 * fail() and travels up as an empty result through every level. On the reading side a type
 * mismatch or an absent key gives a fallback, an empty container or a null value, so lookups can
 * be chained.
 */
#include "JsonValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace hx::wayland {

namespace {

// Recursive descent over the text; the first fault stops it and is kept.
class Reader {
public:
    // The text is only viewed and has to outlive the reader; the values it makes own their
    // strings.
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    // Exactly one value is allowed, with white space around it: "1 2" fails at byte 2.
    std::optional<JsonValue> document()
    {
        skipSpace();
        std::optional<JsonValue> value = parseValue(0);
        if (!value)
            return std::nullopt;
        skipSpace();
        if (m_at != m_text.size())
            return fail("text after the value");
        return value;
    }

    const std::string& error() const { return m_error; }

private:
    // Only the first message is kept, with the byte offset counted from 0. The nullopt_t result
    // lets a method returning any kind of optional fail in one statement.
    std::nullopt_t fail(const char* what)
    {
        if (m_error.empty())
            m_error = std::string(what) + " at byte " + std::to_string(m_at);
        return std::nullopt;
    }

    bool refuse(const char* what)
    {
        fail(what);
        return false;
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    // The '\0' at the end lets callers compare without a bounds check. A real NUL byte looks the
    // same, so code that must tell the two apart asks atEnd().
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    // Moves on only when the whole word matches; near the end substr gives a shorter piece, which
    // is no match. What follows the word is not looked at: in "truex" the x is left for the caller
    // to refuse.
    bool literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<JsonValue> parseValue(int depth)
    {
        // The outermost value has depth 0 and each object or array adds one. The limit bounds the
        // recursion, so deeply nested text cannot use up the stack.
        if (depth >= JsonValue::kMaxDepth)
            return fail("nesting too deep");
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"': {
            std::optional<std::string> s = parseString();
            if (!s)
                return std::nullopt;
            return JsonValue::string(std::move(*s));
        }
        case 't':
            if (literal("true"))
                return JsonValue::boolean(true);
            return fail("not a value");
        case 'f':
            if (literal("false"))
                return JsonValue::boolean(false);
            return fail("not a value");
        case 'n':
            if (literal("null"))
                return JsonValue();
            return fail("not a value");
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                return parseNumber();
            return fail(atEnd() ? "the text ends where a value belongs" : "not a value");
        }
    }

    // Members keep the order of the text, and a repeated key is stored again, not replaced.
    std::optional<JsonValue> parseObject(int depth)
    {
        ++m_at;
        std::vector<std::pair<std::string, JsonValue>> members;
        skipSpace();
        // The empty object is settled before the loop. Inside the loop a key has to follow, so the
        // trailing comma of {"a":1,} is refused.
        if (peek() == '}') {
            ++m_at;
            return JsonValue::object(std::move(members));
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                return fail("an object's key is not a string");
            std::optional<std::string> key = parseString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (peek() != ':')
                return fail("no ':' after an object's key");
            ++m_at;
            skipSpace();
            std::optional<JsonValue> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            if (peek() == '}') {
                ++m_at;
                return JsonValue::object(std::move(members));
            }
            return fail("an object's member is followed by neither ',' nor '}'");
        }
    }

    std::optional<JsonValue> parseArray(int depth)
    {
        ++m_at;
        std::vector<JsonValue> items;
        skipSpace();
        // As with objects, only here may the closing bracket come without an item: "[]" is
        // accepted and "[1,]" is not.
        if (peek() == ']') {
            ++m_at;
            return JsonValue::array(std::move(items));
        }
        for (;;) {
            skipSpace();
            std::optional<JsonValue> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            if (peek() == ']') {
                ++m_at;
                return JsonValue::array(std::move(items));
            }
            return fail("an array's item is followed by neither ',' nor ']'");
        }
    }

    // The result is how many digits were passed; 0 leaves the position alone and tells the caller
    // that a required digit is absent.
    std::size_t digits()
    {
        std::size_t start = m_at;
        while (peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at - start;
    }

    // The grammar is walked by hand first because from_chars alone is more lenient than JSON: it
    // would take "01" or "1.". It then converts exactly the characters that were passed.
    std::optional<JsonValue> parseNumber()
    {
        std::size_t start = m_at;
        if (peek() == '-')
            ++m_at;
        // A leading zero has to be the whole integer part: "0.5" goes on to the fraction, "05" is
        // refused.
        if (peek() == '0') {
            ++m_at;
            if (peek() >= '0' && peek() <= '9')
                return fail("a number with a leading zero");
        } else if (digits() == 0) {
            return fail("a '-' without digits");
        }
        if (peek() == '.') {
            ++m_at;
            if (digits() == 0)
                return fail("a '.' without digits after it");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (digits() == 0)
                return fail("an exponent without digits");
        }
        double value = 0;
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_at;
        auto [end, ec] = std::from_chars(first, last, value);
        // Correct grammar can still name a number that no double holds, such as 1e999.
        if (ec != std::errc() || end != last || !std::isfinite(value))
            return fail("a number out of range");
        return JsonValue::number(value);
    }

    // Expects a code point up to 0x10FFFF that is no surrogate, which unicodeEscape ensures. The
    // first byte carries the length and the top bits, each further byte six bits: 0x20AC becomes
    // E2 82 AC.
    static void appendUtf8(std::string& out, std::uint32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    std::optional<std::uint32_t> hex4()
    {
        // m_at is never past the end here, so the subtraction cannot wrap around.
        if (m_text.size() - m_at < 4)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_at++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= std::uint32_t(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    // \uXXXX, a surrogate pair taken whole.
    bool unicodeEscape(std::string& out)
    {
        std::optional<std::uint32_t> c = hex4();
        if (!c)
            return refuse("a \\u escape without four hex digits");
        // A low surrogate means something only behind a high one, and the branch below takes that
        // pair together.
        if (*c >= 0xDC00 && *c <= 0xDFFF)
            return refuse("a lone low surrogate");
        if (*c >= 0xD800 && *c <= 0xDBFF) {
            if (!literal("\\u"))
                return refuse("a high surrogate without its low one");
            std::optional<std::uint32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return refuse("a high surrogate without its low one");
            *c = 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
        }
        appendUtf8(out, *c);
        return true;
    }

    // One UTF-8 sequence copied as it is: no overlong forms, no encoded
    // surrogates, nothing above U+10FFFF.
    bool utf8Sequence(std::string& out)
    {
        auto byte = [&](std::size_t i) { return std::uint8_t(m_text[m_at + i]); };
        std::uint8_t lead = byte(0);
        std::size_t length;
        std::uint32_t c;
        // The leads left out cannot begin a valid sequence: 0x80 to 0xBF are continuation bytes,
        // 0xC0 and 0xC1 would only start overlong forms, and 0xF5 and up lie beyond U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return refuse("invalid UTF-8");
        }
        // Has to come before the loop, which reads the following bytes without a bounds check of
        // its own.
        if (m_text.size() - m_at < length)
            return refuse("invalid UTF-8");
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80)
                return refuse("invalid UTF-8");
            c = (c << 6) | (byte(i) & 0x3F);
        }
        // Indexed by the length: the smallest code point that needs so many bytes. E0 80 80
        // decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to the surrogate
        // 0xD800.
        static constexpr std::uint32_t kLeast[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return refuse("invalid UTF-8");
        // Copied only once everything is checked; until then m_at stays on the lead byte, so an
        // error names the start of the sequence.
        out.append(m_text.substr(m_at, length));
        m_at += length;
        return true;
    }

    // Starts on the opening quote and serves object keys as well as string values.
    std::optional<std::string> parseString()
    {
        ++m_at;
        std::string out;
        for (;;) {
            if (atEnd())
                return fail("a string without its closing quote");
            // Unsigned, so that bytes from 0x80 up reach the UTF-8 check and are not taken for
            // control characters.
            auto c = std::uint8_t(peek());
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (c < 0x20)
                return fail("a control character in a string");
            if (c >= 0x80) {
                if (!utf8Sequence(out))
                    return std::nullopt;
                continue;
            }
            ++m_at;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            // The escapes with one letter, and what they stand for.
            static constexpr std::string_view kLetters = "\"\\/bfnrt";
            // The same index is used in both strings: 'n' is at 5 in kLetters, and kMeanings[5] is
            // the newline.
            static constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
            // When the text ends right behind the backslash this is '\0', which is none of the
            // letters and ends as an unknown escape.
            char e = peek();
            ++m_at;
            if (std::size_t k = kLetters.find(e); k != std::string_view::npos) {
                out += kMeanings[k];
            } else if (e == 'u') {
                if (!unicodeEscape(out))
                    return std::nullopt;
            } else {
                // Steps back so that the message gives the position of the letter itself.
                --m_at;
                return fail("an unknown escape in a string");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_error;
};

} // namespace

// error may be null and is written only on failure; after a success it keeps what it held.
std::optional<JsonValue> JsonValue::parse(std::string_view text, std::string* error)
{
    Reader reader(text);
    std::optional<JsonValue> value = reader.document();
    if (!value && error)
        *error = reader.error();
    return value;
}

// Like the other makers below, this sets the type and the one field that goes with it. The
// accessors check the type first, so the remaining fields are never read.
JsonValue JsonValue::boolean(bool value)
{
    JsonValue v;
    v.m_type = Type::Boolean;
    v.m_bool = value;
    return v;
}

JsonValue JsonValue::number(double value)
{
    JsonValue v;
    v.m_type = Type::Number;
    v.m_number = value;
    return v;
}

JsonValue JsonValue::string(std::string value)
{
    JsonValue v;
    v.m_type = Type::String;
    v.m_string = std::move(value);
    return v;
}

JsonValue JsonValue::array(std::vector<JsonValue> items)
{
    JsonValue v;
    v.m_type = Type::Array;
    v.m_items = std::move(items);
    return v;
}

JsonValue JsonValue::object(std::vector<std::pair<std::string, JsonValue>> members)
{
    JsonValue v;
    v.m_type = Type::Object;
    v.m_members = std::move(members);
    return v;
}

// Nothing is converted between types: the number 1 gives the fallback here, not true.
bool JsonValue::asBool(bool fallback) const
{
    return m_type == Type::Boolean ? m_bool : fallback;
}

double JsonValue::asNumber(double fallback) const
{
    return m_type == Type::Number ? m_number : fallback;
}

std::int64_t JsonValue::asInt(std::int64_t fallback) const
{
    // 2^63 is exact in a double; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // A fraction is refused, not rounded: 3.0 gives 3 and 2.5 the fallback. The lower bound
    // itself, -2^63, fits and passes. NaN differs from itself and fails the trunc test, so the
    // cast sees only values in range.
    if (m_type != Type::Number || std::trunc(m_number) != m_number || m_number >= kLimit || m_number < -kLimit)
        return fallback;
    return std::int64_t(m_number);
}

// The reference is to this value's own string or to a shared empty one, so an empty result does
// not tell whether the value was a string at all.
const std::string& JsonValue::asString() const
{
    static const std::string kNone;
    return m_type == Type::String ? m_string : kNone;
}

const std::vector<JsonValue>& JsonValue::items() const
{
    static const std::vector<JsonValue> kNone;
    return m_type == Type::Array ? m_items : kNone;
}

const std::vector<std::pair<std::string, JsonValue>>& JsonValue::members() const
{
    static const std::vector<std::pair<std::string, JsonValue>> kNone;
    return m_type == Type::Object ? m_members : kNone;
}

// Searches from the front, so the first of several equal keys wins. On anything but an object
// members() is empty and the result is null. The pointer leads into this value and is good only
// while that lives unchanged.
const JsonValue* JsonValue::find(std::string_view key) const
{
    for (const auto& [name, value] : members())
        if (name == key)
            return &value;
    return nullptr;
}

// An absent key gives a shared null value, so v["a"]["b"] works even when "a" is not there. A key
// present with the value null looks the same; find() tells them apart.
const JsonValue& JsonValue::operator[](std::string_view key) const
{
    static const JsonValue kNull;
    const JsonValue* found = find(key);
    return found ? *found : kNull;
}

} // namespace hx::wayland
