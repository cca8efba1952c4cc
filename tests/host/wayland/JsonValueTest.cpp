// The strict JSON reader of sway's replies: what RFC 8259 allows is read
// exactly, everything else is refused whole with the place of the fault.
#include "host/wayland/JsonValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hx::wayland::JsonValue;
using Type = JsonValue::Type;

TEST(JsonValue, ReadsEveryKindOfValue)
{
    // The raw string hands the backslashes to the parser untouched, so the escapes are decoded by
    // JsonValue and not by the C++ compiler. The "raw" member holds its é as plain UTF-8 instead,
    // so both ways of writing it are read.
    auto doc = JsonValue::parse(R"( {"id": 42, "rect": {"x": -3, "y": 0.5e1}, "name": "a\"b\\c\/d\n\u00e9\ud83d\ude00",
        "ok": true, "bad": false, "none": null, "list": [1, [], {}, "x"], "raw": "é", "id": 7} )");
    ASSERT_TRUE(doc);
    const JsonValue& v = *doc;
    EXPECT_EQ(v.type(), Type::Object);
    EXPECT_EQ(v["id"].asInt(), 42) << "the first of two equal keys";
    EXPECT_EQ(v["rect"]["x"].asInt(), -3);
    EXPECT_EQ(v["rect"]["y"].asNumber(), 5.0);
    EXPECT_EQ(v["name"].asString(), "a\"b\\c/d\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(v["raw"].asString(), "\xC3\xA9");
    EXPECT_TRUE(v["ok"].asBool());
    // The fallback is true here, so only a real false that was read from the text can pass.
    EXPECT_FALSE(v["bad"].asBool(true));
    EXPECT_TRUE(v["none"].isNull());
    // Indexing gives a null value both for a null member and for a missing one; find tells the two
    // apart.
    EXPECT_NE(v.find("none"), nullptr);
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_TRUE(v["missing"]["deeper"].isNull());
    ASSERT_EQ(v["list"].items().size(), 4u);
    EXPECT_EQ(v["list"].items()[1].type(), Type::Array);
    EXPECT_EQ(v["list"].items()[2].type(), Type::Object);
    EXPECT_EQ(v["list"].items()[3].asString(), "x");
    // Both "id" members are kept and counted, although a lookup by key sees just the first.
    EXPECT_EQ(v.members().size(), 9u);
}

TEST(JsonValue, AccessorsOfTheWrongTypeGiveTheFallback)
{
    auto v = JsonValue::parse(R"({"s": "12", "f": 1.5, "big": 1e300, "n": null})");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["s"].asInt(-1), -1);
    EXPECT_EQ((*v)["f"].asInt(-1), -1) << "not whole";
    // 1e300 is a whole number, so it is the range check that must turn it away, before any
    // conversion to an integer.
    EXPECT_EQ((*v)["big"].asInt(-1), -1) << "does not fit";
    EXPECT_EQ((*v)["f"].asString(), "");
    EXPECT_TRUE((*v)["s"].items().empty());
    EXPECT_TRUE((*v)["n"].members().empty());
    EXPECT_FALSE((*v)["s"].asBool());
}

TEST(JsonValue, RefusesWhatIsNotStrictJson)
{
    const int most = JsonValue::kMaxDepth;
    const std::string tooDeep = std::string(most + 1, '[') + std::string(most + 1, ']');
    const std::string deepEnough = std::string(most, '[') + std::string(most, ']');
    ASSERT_TRUE(JsonValue::parse(deepEnough)) << "the deepest nesting allowed";
    struct Row {
        // A std::string rather than a C string, because one row holds a NUL byte and the last one
        // is built at run time.
        std::string text;
        const char* why;
    };
    // The invalid UTF-8 rows are, in order, an overlong '/', an encoded surrogate (U+D800), a
    // value just past U+10FFFF, a sequence cut short by the closing quote, and a continuation byte
    // with no lead. The NUL row passes its length of 3, since without it the string would end
    // after the bracket and test something else.
    const Row rows[] = {
        { "", "the text ends where a value belongs" },
        { "   ", "the text ends where a value belongs" },
        { "[1,]", "not a value" },
        { "{\"a\":1,}", "an object's key is not a string" },
        { "{a:1}", "an object's key is not a string" },
        { "{\"a\" 1}", "no ':' after an object's key" },
        { "[1 2]", "an array's item is followed by neither ',' nor ']'" },
        { "{\"a\":1 \"b\":2}", "an object's member is followed by neither ',' nor '}'" },
        { "[1", "an array's item is followed by neither ',' nor ']'" },
        { "01", "a number with a leading zero" },
        { "-", "a '-' without digits" },
        { "1.", "a '.' without digits after it" },
        { ".5", "not a value" },
        { "1e", "an exponent without digits" },
        { "+1", "not a value" },
        { "1e999", "a number out of range" },
        { "tru", "not a value" },
        { "nul", "not a value" },
        { "1 2", "text after the value" },
        { "{} x", "text after the value" },
        { "/* c */ 1", "not a value" },
        { "\"abc", "a string without its closing quote" },
        { "\"a\tb\"", "a control character in a string" },
        { "\"\\x\"", "an unknown escape in a string" },
        { "\"\\u12\"", "a \\u escape without four hex digits" },
        { "\"\\udc00\"", "a lone low surrogate" },
        { "\"\\ud800\"", "a high surrogate without its low one" },
        { "\"\\ud800\\u0041\"", "a high surrogate without its low one" },
        { "\"\xC0\xAF\"", "invalid UTF-8" },
        { "\"\xED\xA0\x80\"", "invalid UTF-8" },
        { "\"\xF4\x90\x80\x80\"", "invalid UTF-8" },
        { "\"\xE2\x82\"", "invalid UTF-8" },
        { "\"\x80\"", "invalid UTF-8" },
        { std::string("[\0]", 3), "not a value" },
        { tooDeep, "nesting too deep" },
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_FALSE(JsonValue::parse(row.text, &error)) << row.text;
        // Searching backwards from position 0 can match only at the start, so this compares the
        // prefix and leaves the offset that follows it open.
        EXPECT_EQ(error.rfind(row.why, 0), 0u) << row.text << " gave: " << error;
        EXPECT_NE(error.find(" at byte "), std::string::npos) << error;
    }
}

TEST(JsonValue, TheFaultsPlaceIsItsByteOffset)
{
    std::string error;
    EXPECT_FALSE(JsonValue::parse("[1, 2, x]", &error));
    // Offsets count from 0 and include the spaces: '[' is byte 0, '2' is byte 4 and 'x' is byte 7.
    EXPECT_EQ(error, "not a value at byte 7");
}

} // namespace
