// The text form of profile files: odd names and bytes round-trip, and lines
// that cannot be read are reported and kept.
#include "host/profile/ProfileData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hx::ProfileData;

namespace {

// Collects just the line numbers of the warnings and drops their text. Without a vector the
// warnings vanish, which suits tests that look at the data alone.
ProfileData parseQuietly(const std::string& text, std::vector<std::size_t>* warnings = nullptr)
{
    return ProfileData::parse(text, [&](std::size_t line, std::string_view) {
        if (warnings)
            warnings->push_back(line);
    });
}

// The explicit length keeps NUL bytes that a plain conversion from a C string would cut off. It
// may also count the literal's own terminator: str("N", 2) is the letter followed by one NUL, the
// form in which these tests expect a string value.
std::string str(const char* bytes, std::size_t n)
{
    return std::string(bytes, n);
}

TEST(ProfileText, OddNamesAndValuesRoundTripByteForByte)
{
    struct Row {
        const char* why;
        std::string app, key, value;
    };
    // A final NUL is part of the value, so a string and the same bytes without it are different
    // values. Likewise "empty string" is one NUL byte and "empty data" is no bytes. The odd names
    // hold characters that the file's syntax uses itself, such as ';', '[', '=' and the line end.
    const std::vector<Row> rows = {
        { "plain string", "Velmar", "Source", str("N", 2) },
        { "empty string", "App", "Empty", str("", 1) },
        { "data without NUL", "App", "Raw", "abc" },
        { "NUL inside", "App", "Inner", str("a\0b\0", 4) },
        { "empty data", "App", "Nothing", "" },
        { "int bytes", "App", "Int", str("\x05\0\0\0", 4) },
        { "newline and tab in a string", "App", "Lines", str("one\ntwo\tthree", 14) },
        { "quote and angle first", "App", "Quoted", str("\"x\" <y>", 8) },
        { "angle first", "App", "Angle", str("<05>", 5) },
        { "blanks at the ends", "App", "Blanks", str("  padded  ", 11) },
        { "backslash path", "App", "Path", str("C:\\HALVIX\\DLL", 14) },
        { "high bytes", "App", "Utf8", str("gr\xc3\xbc\xc3\x9f", 7) },
        { "bracket in app name", "A]pp", "k", str("v", 2) },
        { "quote first in app name", "\"App", "k", str("v", 2) },
        { "newline in app name", "Two\nLines", "k", str("v", 2) },
        { "equals in key", "App", "a=b", str("v", 2) },
        { "comment-like key", "App", ";key", str("v", 2) },
        { "section-like key", "App", "[key]", str("v", 2) },
        { "newline in key", "App", "k\ney", str("v", 2) },
        { "empty key", "App", "", str("v", 2) },
        { "blank-edged key", "App", " k ", str("v", 2) },
    };
    // All rows go into one profile, so a name written badly could also damage its neighbours or
    // turn into a comment or a section. Finding each row afterwards rules that out.
    ProfileData data;
    for (auto const& row : rows)
        data.set(row.app, row.key, row.value);
    std::string const text = data.serialize();
    std::vector<std::size_t> warnings;
    ProfileData const back = parseQuietly(text, &warnings);
    EXPECT_TRUE(warnings.empty()) << text;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string* value = back.find(row.app, row.key);
        ASSERT_NE(value, nullptr) << text;
        EXPECT_EQ(*value, row.value) << text;
    }
    EXPECT_EQ(back.serialize(), text) << "a second round changes nothing";
}

TEST(ProfileText, StringsAreWrittenPlainlyAndOtherBytesMarked)
{
    ProfileData data;
    data.set("Velmar", "Source", str("N", 2));
    data.set("Velmar", "Count", str("\x05\0\0\0", 4));
    // The string's NUL is not written, since plain text implies it. The four bytes of Count do not
    // form such a string and so appear as hex pairs between angle brackets.
    EXPECT_EQ(data.serialize(), "[Velmar]\nSource=N\nCount=<05 00 00 00>\n");
}

TEST(ProfileText, HandEditsAreReadAndBadLinesKeptWhereTheyStand)
{
    // Lines count from 1 and include comments and blank lines, so the unreadable ones are 4 (no
    // equals sign), 6 (quote not closed) and 9 (no hex digits in the brackets).
    std::string const text = "; my settings\n"
                             "[Velmar]\r\n"
                             "Source = B\n"
                             "this line means nothing\n"
                             "Func=S\n"
                             "Bad=\"unterminated\n"
                             "\n"
                             "[Other]\n"
                             "Key=<zz>\n"
                             "Good=1\n";
    std::vector<std::size_t> warnings;
    ProfileData data = parseQuietly(text, &warnings);
    EXPECT_EQ(warnings, (std::vector<std::size_t> { 4, 6, 9 })) << "one warning per unreadable line, comments are fine";
    ASSERT_NE(data.find("Velmar", "Source"), nullptr);
    EXPECT_EQ(*data.find("Velmar", "Source"), str("B", 2)) << "blanks around '=' are a person's layout";
    EXPECT_EQ(*data.find("Velmar", "Func"), str("S", 2));
    EXPECT_EQ(*data.find("Other", "Good"), str("1", 2));
    EXPECT_EQ(data.find("Velmar", "Bad"), nullptr);

    // Replacing Func must leave it at its old place between the two unreadable lines. Removing
    // Good takes away the last readable key of [Other], yet the heading stays because the kept
    // line Key=<zz> still stands under it. Lines that were understood come out in normal form: the
    // CR after [Velmar] and the blanks around '=' are gone.
    data.set("Velmar", "Func", str("M", 2));
    data.removeKey("Other", "Good");
    std::string const rewritten = data.serialize();
    EXPECT_EQ(rewritten,
        "; my settings\n"
        "[Velmar]\n"
        "Source=B\n"
        "this line means nothing\n"
        "Func=M\n"
        "Bad=\"unterminated\n"
        "\n"
        "[Other]\n"
        "Key=<zz>\n");
}

TEST(ProfileText, DuplicatesMergeAndDeletesTidyUp)
{
    // [A] appears twice with [B] between; its keys are expected as one application, listed at the
    // place of its first appearance.
    ProfileData data = parseQuietly("[A]\nk=1\nk=2\n[B]\nx=1\n[A]\nm=3\n");
    EXPECT_EQ(*data.find("A", "k"), str("2", 2)) << "the last value of a key given twice wins";
    // A list is its names, each with a NUL, and one more NUL at the end: k, NUL, m, NUL, NUL makes
    // five bytes.
    EXPECT_EQ(data.keyList("A"), str("k\0m\0", 5));
    EXPECT_EQ(data.applicationList(), str("A\0B\0", 5));

    EXPECT_TRUE(data.removeKey("B", "x"));
    EXPECT_FALSE(data.hasApplication("B")) << "an application without keys is gone";
    EXPECT_EQ(data.applicationList(), str("A\0", 3));
    EXPECT_FALSE(data.removeKey("B", "x"));
    EXPECT_TRUE(data.removeApplication("A"));
    EXPECT_EQ(data.applicationList(), str("", 1)) << "an empty list is one NUL";
    EXPECT_EQ(data.serialize(), "");
}

} // namespace
