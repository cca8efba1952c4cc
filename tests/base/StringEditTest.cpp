// Edits, numbers and checksum of the string type, as tables of documented
// results.
#include "base/String.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// One in-place edit. The function changes the string it is given, and expected is the whole text
// afterwards, not just the edited part.
struct EditRow {
    const char* name;
    const char* text;
    std::function<void(String&)> edit;
    const char* expected;
};

// Each row works on a new String, so no row depends on the one before it, and a failing row does
// not stop the rest. Row and text go into the trace because the expectations below sit on the same
// lines for every row.
void runEdits(std::initializer_list<EditRow> rows)
{
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " on '" << row.text << "'");
        String s(row.text);
        row.edit(s);
        EXPECT_STREQ(s.text(), row.expected);
        // Capacity counts the terminator as well: a text of length 3 needs at least 4. The check
        // holds for empty results too, since every row builds its string from a non-null text and
        // must still have room for the NUL.
        EXPECT_GE(s.capacity(), static_cast<std::uint32_t>(s.length()) + 1);
    }
}

// Positions count from 1, and a range may hang over either end, where the pad character fills it.
// substr(0, 3, '*') on "abc" covers positions 0, 1 and 2, which gives "*ab"; substr(2, 4, '*')
// covers 2 to 5, which gives "bc**". A length of -1 means the rest of the text and pads nothing.
// The negative count for rightPart is the lowest int, a value that cannot be negated without
// overflow.
TEST(StringEdit, SubstrLeftAndRightPart)
{
    runEdits({
        { "substr 2,2", "abc", [](String& s) { s.substr(2, 2, ' '); }, "bc" },
        { "substr before the start pads", "abc", [](String& s) { s.substr(0, 3, '*'); }, "*ab" },
        { "substr past the end pads", "abc", [](String& s) { s.substr(2, 4, '*'); }, "bc**" },
        { "substr negative length takes the rest", "abc", [](String& s) { s.substr(2, -1, '*'); }, "bc" },
        { "substr rest beyond the end is empty", "abc", [](String& s) { s.substr(5, -1, '*'); }, "" },
        { "leftPart pads on the right", "abc", [](String& s) { s.leftPart(5, '*'); }, "abc**" },
        { "leftPart truncates", "abc", [](String& s) { s.leftPart(2, '*'); }, "ab" },
        { "rightPart pads on the left", "abc", [](String& s) { s.rightPart(5, '*'); }, "**abc" },
        { "rightPart keeps the last characters", "abc", [](String& s) { s.rightPart(2, '*'); }, "bc" },
        { "rightPart of a negative count", "abc", [](String& s) { s.rightPart(-2147483647 - 1, '*'); }, "" },
    });
}

// overlay writes at its position, insert writes after it. So overlay at 6 and insert at 5 both
// turn "abc" into "abc..X", with positions 4 and 5 filled. The length argument cuts or pads the
// source first: overlay("X", 2, 3, '*') replaces positions 2 to 4 with "X**" and gives "aX**ef". A
// length of -1 takes the source as it is. Position 0 is the front for insert, but leaves the text
// alone for overlay and deleteRange.
TEST(StringEdit, OverlayInsertAndDelete)
{
    runEdits({
        { "overlay inside", "abcdef", [](String& s) { s.overlay("XY", 2, -1, ' '); }, "aXYdef" },
        { "overlay past the old end", "abc", [](String& s) { s.overlay("XY", 3, -1, ' '); }, "abXY" },
        { "overlay beyond the end fills the gap", "abc", [](String& s) { s.overlay("X", 6, -1, '.'); }, "abc..X" },
        { "overlay pads a short source", "abcdef", [](String& s) { s.overlay("X", 2, 3, '*'); }, "aX**ef" },
        { "overlay at 0 changes nothing", "abc", [](String& s) { s.overlay("X", 0, -1, ' '); }, "abc" },
        { "overlay of length 0 changes nothing", "abc", [](String& s) { s.overlay("X", 1, 0, ' '); }, "abc" },
        { "insert beyond the end", "abc", [](String& s) { s.insert("X", 5, -1, '.'); }, "abc..X" },
        { "insert at the front", "abc", [](String& s) { s.insert("XY", 0, -1, ' '); }, "XYabc" },
        { "insert cut to the length", "abc", [](String& s) { s.insert("XYZ", 1, 2, ' '); }, "aXYbc" },
        { "insert padded to the length", "abc", [](String& s) { s.insert("X", 1, 3, '-'); }, "aX--bc" },
        { "insert into an empty string", "", [](String& s) { s.insert("X", 0, -1, ' '); }, "X" },
        { "deleteRange one", "abc", [](String& s) { s.deleteRange(2, 1); }, "ac" },
        { "deleteRange negative cuts", "abc", [](String& s) { s.deleteRange(2, -1); }, "a" },
        { "deleteRange to the end cuts", "abc", [](String& s) { s.deleteRange(2, 10); }, "a" },
        { "deleteRange at 0 changes nothing", "abc", [](String& s) { s.deleteRange(0, 1); }, "abc" },
        { "deleteRange beyond changes nothing", "abc", [](String& s) { s.deleteRange(4, 1); }, "abc" },
    });
}

// The output table comes first, the input table second. A character found in the input table is
// replaced by the one at the same index of the output table, or by the pad when that table is
// shorter: with "X" and "ab", 'a' becomes 'X', 'b' becomes '-', and 'c' is in no table and stays.
// With "12" and "aa" the second 'a' decides, so the result is "2".
TEST(StringEdit, TranslateAndCase)
{
    runEdits({
        { "translate", "hello", [](String& s) { s.translate("HL", "hl", ' '); }, "HeLLo" },
        { "translate short output pads", "abc", [](String& s) { s.translate("X", "ab", '-'); }, "X-c" },
        { "translate last occurrence decides", "a", [](String& s) { s.translate("12", "aa", ' '); }, "2" },
        { "translate null output table pads", "ab", [](String& s) { s.translate(nullptr, "a", '#'); }, "#b" },
        { "translate null input changes nothing", "ab", [](String& s) { s.translate("x", nullptr, ' '); }, "ab" },
        { "toUpper", "aBc1", [](String& s) { s.toUpper(); }, "ABC1" },
        { "toLower", "aBc1", [](String& s) { s.toLower(); }, "abc1" },
        { "toUpper of empty", "", [](String& s) { s.toUpper(); }, "" },
    });
}

// The functions ending in Of return a new String. The pointer from text() belongs to that
// temporary and is valid only to the end of the full expression, so each comparison is made in the
// same statement.
TEST(StringEdit, CopiesLeaveTheSourceUnchanged)
{
    const char source[] = "abc";
    EXPECT_STREQ(String::substrOf(source, 2, 2).text(), "bc");
    EXPECT_STREQ(String::leftPartOf(source, 5, '*').text(), "abc**");
    EXPECT_STREQ(String::rightPartOf(source, 5, '*').text(), "**abc");
    EXPECT_STREQ(String::overlayOf(source, "X", 2).text(), "aXc");
    EXPECT_STREQ(String::insertOf(source, "X", 5, -1, '.').text(), "abc..X");
    EXPECT_STREQ(String::deleteRangeOf(source, 2, 1).text(), "ac");
    EXPECT_STREQ(String::translateOf(source, "B", "b").text(), "aBc");
    EXPECT_STREQ(String::toUpperOf(source).text(), "ABC");
    EXPECT_STREQ(String::toLowerOf("ABC").text(), "abc");
    EXPECT_STREQ(source, "abc");

    EXPECT_STREQ(String::copies("ab", 3).text(), "ababab");
    EXPECT_STREQ(String::copies(String("x"), 2).text(), "xx");
    // Zero copies, or copies of an empty text, give a string with no allocation of its own, which
    // capacity 0 shows.
    EXPECT_EQ(String::copies("ab", 0).capacity(), 0u);
    EXPECT_EQ(String::copies("", 4).capacity(), 0u);
}

// Position 0 replaces the whole text, -1 appends, and a positive position counts from 1 and
// overwrites from there: 12 at position 2 with width 2 turns "abcdef" into "a12def". Position 5 on
// "ab" leaves positions 3 and 4 to be filled with blanks.
TEST(StringNumbers, SetNumber)
{
    struct Row {
        const char* text;
        // A width of -1 takes as many characters as the number needs. A wider field is padded on
        // the left, so 7 in width 3 with '0' gives "007".
        int value, pos, width;
        char pad;
        int radix;
        const char* expected;
    };
    const Row rows[] = {
        { "old", -42, 0, -1, ' ', 10, "-42" },
        { "old", 7, 0, 3, '0', 10, "007" },
        { "", 12345, 0, 3, ' ', 10, "123" }, // narrower field: first digits
        { "ab", 7, -1, -1, ' ', 10, "ab7" }, // appended
        { "ab", 5, 5, -1, ' ', 10, "ab  5" }, // gap filled with blanks
        { "abcdef", 12, 2, 2, ' ', 10, "a12def" },
        { "", 255, 0, -1, ' ', 16, "ff" },
        { "", 5, 0, -1, ' ', 2, "101" },
        { "", -1, 0, -1, ' ', 16, "ffffffff" }, // no sign outside radix 10
        { "", 35, 0, -1, ' ', 36, "z" },
        { "", -2147483647 - 1, 0, -1, ' ', 10, "-2147483648" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "value " << row.value << " pos " << row.pos << " width " << row.width
                                        << " radix " << row.radix << " on '" << row.text << "'");
        String s(row.text);
        s.setNumber(row.value, row.pos, row.width, row.pad, row.radix);
        EXPECT_STREQ(s.text(), row.expected);
    }
}

// start counts from 1 and length limits the characters that are read, with -1 for the rest: "x
// 123" from 3 for 2 reads "12". A length past the end is cut, so "123" from 2 for 99 gives 23.
// Values out of range stop at the int limits; C leaves that case undefined for atoi, so the last
// two rows set the rule here.
TEST(StringNumbers, ToIntReadsLikeAtoi)
{
    struct Row {
        const char* text;
        int start, length;
        int expected;
    };
    const Row rows[] = {
        { "  -12x", 1, -1, -12 },
        { "abc", 1, -1, 0 },
        { "+7", 1, -1, 7 },
        { "x 123", 3, 2, 12 },
        { "123", 1, 0, 0 },
        { "123", 2, 99, 23 },
        { "", 1, -1, 0 },
        { "\t\n 5", 1, -1, 5 },
        { "99999999999", 1, -1, 2147483647 },
        { "-99999999999", 1, -1, -2147483647 - 1 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "'" << row.text << "' from " << row.start << " for " << row.length);
        EXPECT_EQ(String(row.text).toInt(row.start, row.length), row.expected);
    }
}

// The first character of a pair is the low byte: 'a' 0x61 and 'b' 0x62 make 0x6261. An odd last
// character is paired with zero. For "abc" the sum is 0x62C4 and its complement 0x9D3B. In the
// carry row 0xFFFF + 0x0001 gives 0x10000, which folds to 0x0001 and is complemented to 0xFFFE.
// The empty text has sum 0, hence 0xFFFF.
TEST(StringNumbers, ChecksumIsTheInternetChecksumOverLittleEndianPairs)
{
    struct Row {
        const char* text;
        std::uint16_t expected;
    };
    const Row rows[] = {
        { "", 0xFFFF }, { "ab", 0x9D9E }, // ~0x6261
        { "abc", 0x9D3B }, // ~(0x6261 + 0x0063)
        { "\xff\xff\x01", 0xFFFE }, // the carry wraps round
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "'" << row.text << "'");
        EXPECT_EQ(String(row.text).checksum(), row.expected);
    }
}

} // namespace
