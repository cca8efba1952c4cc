// A JSON document as sway's IPC sends it (its replies and events), read by
// a strict parser: exactly RFC 8259 (no comments, no trailing commas, no
// leading zeros, valid UTF-8, no lone surrogates), nesting up to a limit,
// nothing but white space after the value. Anything else is refused whole,
// so a reply cut short or garbled is never half believed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hx::wayland {

class JsonValue {
public:
    enum class Type { Null, Boolean, Number, String, Array, Object };

    // Deeper nesting than this is refused (sway's tree is a few dozen deep).
    static constexpr int kMaxDepth = 256;

    // The document, or nothing with the reason and its byte offset in
    // `error`.
    static std::optional<JsonValue> parse(std::string_view text, std::string* error = nullptr);

    JsonValue() = default;
    static JsonValue boolean(bool value);
    static JsonValue number(double value);
    static JsonValue string(std::string value);
    static JsonValue array(std::vector<JsonValue> items);
    static JsonValue object(std::vector<std::pair<std::string, JsonValue>> members);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }

    // The value when it is of that type, else the fallback.
    bool asBool(bool fallback = false) const;
    double asNumber(double fallback = 0) const;
    // A number that is whole and fits, else the fallback.
    std::int64_t asInt(std::int64_t fallback = 0) const;
    // "" when not a string.
    const std::string& asString() const;
    // An array's items; none when not an array.
    const std::vector<JsonValue>& items() const;
    // An object's members in document order; none when not an object.
    const std::vector<std::pair<std::string, JsonValue>>& members() const;
    // An object's member (the first of that name), or null when there is
    // none or this is no object.
    const JsonValue* find(std::string_view key) const;
    // find(), with a null value standing for a missing member.
    const JsonValue& operator[](std::string_view key) const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::vector<std::pair<std::string, JsonValue>> m_members;
};

} // namespace hx::wayland
