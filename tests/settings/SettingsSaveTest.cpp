// Saving the record, the effective source and the stop flags.
#include "ProfileFileFixture.h"

#include "settings/Settings.h"

namespace {

using SettingsSave = ProfileFileFixture;

TEST_F(SettingsSave, WritesTheLettersAtTheirPositions)
{
    struct Row {
        std::uint8_t source, func;
        const char* sourceLetter;
        const char* funcLetter;
    };
    // Position n writes the n-th letter, so source 5 gives "2" and func 3 gives "M". The last
    // three rows lie outside the letters on one or both sides of the range and must still leave a
    // loadable profile.
    const Row rows[] = {
        { 1, 1, "N", "N" },
        { 2, 2, "A", "S" },
        { 3, 3, "B", "M" },
        { 4, 4, "3", "V" },
        { 5, 1, "2", "N" },
        { 6, 1, "S", "N" }, // the serial mouse
        { 0, 0, "N", "N" }, // outside the letter strings: the default letter
        { 7, 5, "N", "N" },
        { 255, 200, "N", "N" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "source " << int(row.source) << " func " << int(row.func));
        Settings settings("Velmar", m_file.c_str());
        settings.source = row.source;
        settings.func = row.func;
        // Only the save is captured, so text printed by the constructor cannot be taken for its
        // warning.
        testing::internal::CaptureStdout();
        settings.save();
        std::string const said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(get("Velmar", "Source"), row.sourceLetter);
        // One bad field is enough for the message, and a record with both in range must print
        // none.
        bool const outside = row.source < 1 || row.source > 6 || row.func < 1 || row.func > 4;
        EXPECT_EQ(said.find("out of range") != std::string::npos, outside) << said;
        EXPECT_EQ(get("Velmar", "Func"), row.funcLetter);
    }
}

TEST_F(SettingsSave, NumbersAndFlagsInTheirWrittenForm)
{
    Settings settings("Velmar", m_file.c_str());
    settings.twoEnabled = 1;
    settings.scrollSens = 250;
    settings.pageSens = 5;
    settings.moveRaise = 0;
    // Written as "R"; on loading, anything other than "L" reads as 0 again.
    settings.ptsLeft = 0;
    settings.speed = -1;
    settings.touch = 12;
    // Zero differs from the default 7, so this shows that save writes the value held and does not
    // put a default in its place.
    settings.pace = 0;
    settings.useLMScroll = -7;
    // Set on purpose: if save wrote this flag, the key count at the end would be 17 instead of 16.
    settings.twoEnabledStored = 1;
    settings.save();
    EXPECT_EQ(get("Velmar", "TwoEnabled"), "1");
    EXPECT_EQ(get("Velmar", "ScrollSens"), "250");
    EXPECT_EQ(get("Velmar", "MoveRaise"), "0");
    EXPECT_EQ(get("Velmar", "PtsLeft"), "R");
    EXPECT_EQ(get("Velmar", "Speed"), "-1");
    EXPECT_EQ(get("Velmar", "Touch"), "12");
    EXPECT_EQ(get("Velmar", "Pace"), "0");
    EXPECT_EQ(get("Velmar", "UseLMScroll"), "-7");
    EXPECT_EQ(keyNames("Velmar").size(), 16u) << "presence flags, system values and tables are not written";
}

TEST_F(SettingsSave, SaveAfterLoadWritesCorrectedValues)
{
    // Without a presence key the load would be a first run and would write the profile itself,
    // hiding what save() does.
    put("Velmar", "Touch", "1");
    put("Velmar", "Func", "x");
    put("Velmar", "ScrollSens", "-3");
    // Load reads the first character, '3', as position 4, and save writes that position back as
    // the single letter "3". The stored text changes but its meaning does not.
    put("Velmar", "Source", "32");
    Settings settings("Velmar", m_file.c_str());
    settings.load();
    settings.save();
    EXPECT_EQ(get("Velmar", "Func"), "N");
    EXPECT_EQ(get("Velmar", "ScrollSens"), "100");
    EXPECT_EQ(get("Velmar", "Source"), "3") << "position 4 of NAB32";
    // A second record reads the normalised text, which shows that the position survives the round
    // trip.
    Settings again("Velmar", m_file.c_str());
    again.load();
    EXPECT_EQ(again.source, 4);
}

TEST(SettingsRun, EffectiveSource)
{
    struct Row {
        std::int32_t twoEnabled;
        std::uint8_t func, source, expected;
    };
    // The checks apply in order: with twoEnabled 0 the result is 1 for any source; with func 1 it
    // is 1 unless the source is 6; otherwise the source passes through unchanged.
    const Row rows[] = {
        { 0, 2, 3, 1 },
        { 0, 3, 6, 1 }, // disabled, whatever the source
        { 1, 1, 3, 1 }, // function 1 disables the driver modes
        { 1, 1, 6, 6 }, // but not the serial mouse
        { 1, 2, 3, 3 },
        { 1, 4, 5, 5 },
        { 1, 3, 6, 6 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "twoEnabled " << row.twoEnabled << " func " << int(row.func) << " source "
                                        << int(row.source));
        // The record is neither loaded nor saved, so the test needs no profile file.
        Settings settings("Test");
        settings.twoEnabled = row.twoEnabled;
        settings.func = row.func;
        settings.source = row.source;
        EXPECT_EQ(settings.effectiveSource(), row.expected);
    }
}

// Taking the flag also clears it, so one request stops the reader once and a second take finds
// nothing.
TEST(SettingsRun, TakeStopReaderIsOneShot)
{
    Settings settings("Test");
    EXPECT_EQ(settings.takeStopReader(), 0);
    settings.requestStopReader();
    EXPECT_EQ(settings.takeStopReader(), 1);
    EXPECT_EQ(settings.takeStopReader(), 0);
    EXPECT_EQ(settings.stopReader, 0);
}

} // namespace
