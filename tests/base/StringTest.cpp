// Construction, growth, positions, searching and words of the string type.
#include "base/String.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Capacity 0 marks a string that owns no buffer. Comparing the text() pointers, not the contents,
// is what shows whether two strings share storage.
TEST(StringStorage, EmptyStringsShareOneBufferAndAllocateOnAssign)
{
    String a, b;
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(a.text(), b.text()) << "empty strings share the static buffer";
    EXPECT_STREQ(a.text(), "");

    String copy(a);
    EXPECT_EQ(copy.capacity(), 0u) << "copying an empty string allocates nothing";
    EXPECT_EQ(copy.text(), a.text());

    // From here a owns a buffer that holds just the terminator, so its text is still empty but its
    // address differs from that of b.
    a.assign("");
    EXPECT_EQ(a.capacity(), 1u) << "an empty assignment allocates one byte";
    EXPECT_NE(a.text(), b.text());
}

// The new capacity is computed from the request alone: below 2000 it is twice the request (1999
// gives 3998), from 2000 on one and a half times (2000 gives 3000). The old capacity only decides
// whether to grow at all.
TEST(StringStorage, GrowthFollowsTheRequestNotTheOldCapacity)
{
    struct Row {
        std::uint32_t initial;
        std::uint32_t request;
        std::uint32_t expected;
    };
    const Row rows[] = {
        { 10, 11, 22 }, // small requests double
        { 10, 5, 10 }, // never shrinks
        { 1500, 2000, 3000 }, // 2000 and more: half again
        { 1500, 1999, 3998 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "initial " << row.initial << " request " << row.request);
        String s;
        s.reserve(row.initial);
        // "abc" with its terminator needs 4 bytes and fits every initial capacity in the table, so
        // this assignment does not itself cause growth.
        s.assign("abc");
        s.reserve(row.request);
        EXPECT_EQ(s.capacity(), row.expected);
        EXPECT_STREQ(s.text(), "abc") << "growth keeps the text";
    }
    String first;
    first.reserve(7);
    EXPECT_EQ(first.capacity(), 7u) << "a first allocation is exactly the request";
}

// Covers sources that overlap the target and sources that own no buffer.
TEST(StringStorage, AssignmentIsSafeForSelfAndEmptySources)
{
    String s("hello");
    String& alias = s;
    s = alias;
    EXPECT_STREQ(s.text(), "hello");

    // The source lies inside the buffer that the assignment writes.
    s.assign(s.text() + 2);
    EXPECT_STREQ(s.text(), "llo");

    String empty;
    // Unlike assign(""), which allocates one byte even for a string without a buffer, assigning an
    // empty String never allocates here: s keeps the buffer it had, and fresh below stays at
    // capacity 0.
    s = empty;
    EXPECT_STREQ(s.text(), "") << "an empty source empties an owning string";
    EXPECT_NE(s.capacity(), 0u) << "and keeps its buffer";

    String fresh;
    fresh = empty;
    EXPECT_EQ(fresh.capacity(), 0u);

    // A null text with a capacity reserves the buffer and leaves it a valid empty string.
    String reserved(nullptr, 40);
    EXPECT_EQ(reserved.capacity(), 40u);
    EXPECT_STREQ(reserved.text(), "");
}

// Positions count from 1, and at() gives a pointer that can be read for any position, negative
// ones included. On "abc" position 4 is the terminator itself.
TEST(StringAccess, PositionsOutsideTheTextReadTheTerminator)
{
    String const s("abc");
    struct Row {
        int pos;
        char expected;
    };
    const Row rows[] = { { 1, 'a' }, { 3, 'c' }, { 4, 0 }, { 0, 0 }, { -5, 0 }, { 9, 0 } };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "pos " << row.pos);
        EXPECT_EQ(*s.at(row.pos), row.expected);
    }
}

TEST(StringAccess, CharRefReservesAndNeverHandsOutTheSharedBuffer)
{
    // Position 6 needs six bytes, so the string must get a buffer of its own before the write.
    String s;
    *s.charRef(6) = 0;
    EXPECT_GE(s.capacity(), 6u);
    EXPECT_EQ(s.length(), 0) << "charRef does not change the length";

    String t;
    // Stays empty on the shared buffer the whole time, so a stray write through t would show up in
    // its text.
    String other;
    *t.charRef(0) = 'x';
    t.charRef(std::uint32_t(2))[0] = 0;
    EXPECT_STREQ(other.text(), "") << "writing through charRef(0) must not touch the shared empty buffer";
}

// The comparison respects case and trailing blanks. A null pointer counts as the empty text.
TEST(StringAccess, EqualsIsExactAndStreams)
{
    String const s("L");
    EXPECT_TRUE(s.equals("L"));
    EXPECT_FALSE(s.equals("l"));
    EXPECT_FALSE(s.equals("L "));
    EXPECT_TRUE(s.differs("R"));
    EXPECT_TRUE(String().equals(nullptr));
    std::ostringstream out;
    out << s << String("x");
    EXPECT_EQ(out.str(), "Lx");
}

// find returns a position counted from 1, or 0 for no match. The result is counted from the start
// of the text, not from start: "2" searched from 5 is found at 5.
TEST(StringSearch, DocumentedResults)
{
    String const letters("NAB32");
    struct Row {
        const char* needle;
        int start;
        int expected;
    };
    const Row rows[] = {
        { "B", 1, 3 }, { "32", 1, 4 }, { "X", 1, 0 }, { "", 1, 1 }, { "N", 2, 0 }, { "2", 5, 5 }, { "", 3, 3 },
        { "NAB32", 1, 1 }, { "B", 9, 0 }, { "", 6, 6 }, { "", 9, 9 }, // an empty needle gives start, beyond the end too
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "find '" << row.needle << "' from " << row.start);
        EXPECT_EQ(letters.find(row.needle, row.start), row.expected);
    }

    // The searches report a miss differently: findChar gives 0, while findAnyOf and findNoneOf
    // give length + 1, here 6 for five characters. A caller has to test for the right one.
    String const text("a,b;c");
    EXPECT_EQ(text.findChar('b', 1), 3);
    EXPECT_EQ(text.findChar('a', 2), 0);
    EXPECT_EQ(text.findChar('\0', 2), 6) << "the NUL is found at length + 1";
    EXPECT_EQ(text.findAnyOf(",;", 1), 2);
    EXPECT_EQ(text.findAnyOf(",;", 3), 4);
    EXPECT_EQ(text.findAnyOf("xyz", 1), 6) << "none of the set gives length + 1";
    EXPECT_EQ(String("  x").findNoneOf(" ", 1), 3);
    EXPECT_EQ(String("ab").findNoneOf("ab", 1), 3);
}

TEST(StringWords, DocumentedResults)
{
    // The words stand at positions 3 to 4 and 8 to 9. wordEnd gives the position after the word,
    // so 5 for the first and 10, length + 1, for the last. wordStart(5) starts in the gap and
    // moves forward to 8.
    String const spaced("  12   34");
    EXPECT_EQ(spaced.wordIndex(1, 2), 8);
    EXPECT_EQ(spaced.wordEnd(3), 5);
    EXPECT_EQ(spaced.wordStart(1), 3);
    EXPECT_EQ(spaced.wordStart(5), 8);
    EXPECT_EQ(spaced.wordStart(10), 0) << "beyond the end";
    EXPECT_EQ(spaced.wordIndex(1, 0), 3) << "n 0 is the first word";
    EXPECT_EQ(spaced.wordIndex(1, 3), 0);
    EXPECT_EQ(spaced.wordEnd(8), 10);

    struct Row {
        const char* text;
        int count;
    };
    // Blanks, tabs and newlines all separate words, and a run of them counts as one separator.
    const Row rows[] = {
        { "0B 0B 0A 0A 09 08 08 07 07", 9 },
        { " \t\n  ", 0 },
        { "", 0 },
        { "a\tb\nc", 3 },
        { "one", 1 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "text '" << row.text << "'");
        EXPECT_EQ(String(row.text).wordCount(), row.count);
    }
}

TEST(StringWords, WordAndSubword)
{
    // Position 5 is the 't' of "two", so word(1, 5) counts from there. In subword the second
    // number is a count of words, with -1 for all that remain.
    String const s("one two\tthree four");
    EXPECT_STREQ(s.word(2).text(), "two");
    EXPECT_STREQ(s.word(1, 5).text(), "two") << "counted from the start position";
    EXPECT_STREQ(s.word(5).text(), "");
    EXPECT_STREQ(s.subword(2, 2).text(), "two\tthree") << "separators between the words are kept";
    EXPECT_STREQ(s.subword(3, -1).text(), "three four");
    EXPECT_STREQ(s.subword(3, 9).text(), "three four") << "fewer words than asked";
    EXPECT_STREQ(s.subword(2, 0).text(), "");
    EXPECT_STREQ(s.subword(7, 1).text(), "");
}

} // namespace
