// The tuning tables: defaults, parsing of byte words, lookups and speed
// levels.
#include "ProfileFileFixture.h"

#include "settings/Settings.h"

namespace {

using Tuning = ProfileFileFixture;

// An absent SX_JKCUR makes the build write all seven default strings and then publish the tables
// parsed from them.
TEST_F(Tuning, AnEmptyProfileGetsTheDefaultTables)
{
    Settings settings("Velmar", m_file.c_str());
    EXPECT_EQ(settings.tuningValue(0, 0), 0u) << "before any build";
    settings.buildTuningTables();
    EXPECT_EQ(get("Velmar", "SX_SNSTVTY"), "80 90 A0 B0 C0 CF DF EF FF");
    EXPECT_EQ(get("Velmar", "SX_THR"), "0B 0B 0A 0A 09 08 08 07 07");
    EXPECT_EQ(get("Velmar", "SX_UTHR"), "0B 0B 0A 0A 09 08 08 07 07");
    EXPECT_EQ(get("Velmar", "SX_MINDRAG"), "20 1A 13 0E 0A 08 07 06 05");
    EXPECT_EQ(get("Velmar", "SX_ZTC"), "20 26 2C 32 38 40 46 4C 52");
    struct Row {
        int table, index;
        unsigned expected;
    };
    // Tables follow the key order SX_VALUE6, SX_SNSTVTY, SX_THR, SX_UTHR, SX_MINDRAG, SX_ZTC,
    // SX_JKCUR. Table 5 at index 3 is therefore the fourth word of SX_ZTC, "32", read as
    // hexadecimal 0x32.
    const Row rows[] = { { 0, 0, 0x19 }, { 0, 4, 0x9E }, { 1, 0, 0x80 }, { 6, 7, 0xA5 }, { 4, 8, 0x05 }, { 5, 3, 0x32 },
        { 2, 4, 0x09 } };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "table " << row.table << " index " << row.index);
        EXPECT_EQ(settings.tuningValue(row.table, row.index), row.expected);
    }
}

TEST_F(Tuning, OnlyAMissingJkcurWritesDefaults)
{
    // This key alone decides whether defaults are written. With it present, the missing SX_THR
    // stays missing and its table falls back to a single zero byte.
    put("Velmar", "SX_JKCUR", "01 02");
    put("Velmar", "SX_VALUE6", "AA");
    Settings settings("Velmar", m_file.c_str());
    settings.buildTuningTables();
    EXPECT_EQ(get("Velmar", "SX_THR"), "<missing>") << "nothing is written";
    EXPECT_EQ(settings.tuningTables.load()->table(2), std::vector<std::uint8_t> { 0x00 });
    EXPECT_EQ(settings.tuningValue(0, 0), 0xAAu);
    EXPECT_EQ(settings.tuningValue(6, 1), 0x02u);
}

TEST_F(Tuning, ARebuildPublishesANewSetAndKeepsTheOld)
{
    Settings settings("Velmar", m_file.c_str());
    settings.buildTuningTables();
    // A plain pointer with no ownership: it stays valid across the rebuild only because the record
    // keeps replaced sets alive. Freeing them on publishing would break a thread in the middle of
    // a lookup.
    const TuningTableSet* first = settings.tuningTables.load();
    // The first build has stored SX_JKCUR, so the second one reads this value instead of writing
    // the defaults over it.
    put("Velmar", "SX_SNSTVTY", "42");
    settings.buildTuningTables();
    EXPECT_NE(settings.tuningTables.load(), first);
    EXPECT_EQ(settings.tuningValue(1, 0), 0x42u);
    EXPECT_EQ(first->value(1, 0), 0x80u) << "a reader still holding the old set reads it intact";
}

TEST(TuningBytes, WordsBecomeBytes)
{
    struct Row {
        const char* value;
        std::vector<std::uint8_t> expected;
    };
    // Blanks, tabs and line ends separate words. At most two characters of a word count, so "123"
    // gives 0x12, and reading stops at a character that is no hexadecimal digit, so "1z" gives
    // 0x01. A sign is no digit either: "-1" is 0. A bad word still takes up an entry, which keeps
    // later entries at their index.
    const Row rows[] = {
        { "1 2 3", { 0x01, 0x02, 0x03 } },
        { "123", { 0x12 } }, // only the first two characters
        { "ff", { 0xFF } },
        { "Ab\t0c\n7", { 0xAB, 0x0C, 0x07 } },
        { "  5F  ", { 0x5F } },
        { "zz 10 -1", { 0x00, 0x10, 0x00 } }, // not hexadecimal: 0
        { "1z", { 0x01 } },
        { "", {} },
        { " \t\n", {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "'" << row.value << "'");
        EXPECT_EQ(TuningTableSet::parseBytes(row.value), row.expected);
    }
}

TEST(TuningBytes, LookupsStayInsideTheTable)
{
    TuningTableSet const set({ std::vector<std::uint8_t> { 1, 2, 3 }, {}, { 9 }, {}, {}, {}, {} });
    struct Row {
        int table, index;
        unsigned expected;
    };
    // An index outside the table is moved to the nearest end: 1000 in a table of three reads entry
    // 2, and -1 reads entry 0. A table number outside 0 to 6 gives 0, as an empty table does.
    const Row rows[] = {
        { 0, 0, 1 }, { 0, 2, 3 }, { 0, 3, 3 }, { 0, 1000, 3 }, { 0, -1, 1 }, // nearest entry
        { 1, 0, 0 }, // empty table
        { 2, 5, 9 }, { 7, 0, 0 }, { -1, 0, 0 }, // no such table
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "table " << row.table << " index " << row.index);
        EXPECT_EQ(set.value(row.table, row.index), row.expected);
    }
}

TEST(TuningSpeed, LevelsByScreenWidth)
{
    struct Row {
        std::int32_t width, level;
    };
    // The upper bounds belong to their level: up to 900 is 1, up to 1100 is 2, up to 1280 is 3,
    // and anything wider is 4.
    const Row rows[] = { { 800, 1 }, { 900, 1 }, { 901, 2 }, { 1024, 2 }, { 1100, 2 }, { 1101, 3 }, { 1280, 3 },
        { 1281, 4 }, { 1600, 4 }, { 0, 1 } };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "width " << row.width);
        EXPECT_EQ(Settings::speedLevelForWidth(row.width), row.level);
    }
    Settings settings("Test");
    // Values that are no valid-looking level, such as 9 and -2, come back unchanged too; no range
    // is enforced here.
    for (std::int32_t speed : { 0, 3, 9, -2 }) {
        SCOPED_TRACE(speed);
        settings.speed = speed;
        EXPECT_EQ(settings.speedLevel(), speed) << "only -1 stands for a screen-width level";
    }
}

} // namespace
