// Loading the settings record: first run, conversions, corrections and the
// presence flags.
#include "ProfileFileFixture.h"

#include "tests/support/TemporaryPrefix.h"

#include "settings/Settings.h"

#include <functional>

namespace {

// The host (trace settings, the user profile) looks at a prefix of this
// test program's own, never at the user's.
hx::test::TemporaryPrefix s_prefix;

// Binds the record to the temporary profile of the fixture, so what a test stores through put() is
// what load() finds and what get() reads back.
class SettingsLoad : public ProfileFileFixture {
protected:
    // Each call makes a fresh record and loads it once, so a value seen in a test comes from the
    // profile or from a default, not from an earlier load.
    std::unique_ptr<Settings> loaded()
    {
        auto settings = std::make_unique<Settings>("Velmar", m_file.c_str());
        settings->load();
        return settings;
    }
};

// The order counts twice: the first-run test pairs these names with its defaults by index, and it
// compares them in order with the key names found in the profile.
const char* const s_settingKeys[] = { "TwoEnabled", "Source", "Func", "ScrollSens", "PageSens", "ScrollInv", "MagAbove",
    "MoveRaise", "PtsOn", "PtsDrag", "PtsPR", "PtsLeft", "Speed", "Touch", "Pace", "UseLMScroll" };

TEST_F(SettingsLoad, FirstRunWritesEveryDefault)
{
    auto settings = loaded();
    // Written form of the default for the key at the same index: "100" at index 3 belongs to
    // ScrollSens, "L" at 11 to PtsLeft and "7" at 14 to Pace. A key added to one array needs its
    // entry in the other.
    const char* const defaults[] = { "0", "N", "N", "100", "5", "0", "0", "1", "0", "0", "0", "L", "0", "0", "7", "0" };
    for (std::size_t i = 0; i < std::size(s_settingKeys); ++i) {
        SCOPED_TRACE(s_settingKeys[i]);
        EXPECT_EQ(get("Velmar", s_settingKeys[i]), defaults[i]);
    }
    EXPECT_EQ(get("Velmar", "SX_VALUE6"), "19 2F 4F 72 9E");
    EXPECT_EQ(get("Velmar", "SX_JKCUR"), "5F 69 73 7D 87 91 9B A5 AF");
    // The comparison below respects order, so the seven table keys have to stand in the profile
    // ahead of the sixteen settings.
    std::vector<std::string> expected
        = { "SX_VALUE6", "SX_SNSTVTY", "SX_THR", "SX_UTHR", "SX_MINDRAG", "SX_ZTC", "SX_JKCUR" };
    expected.insert(expected.end(), std::begin(s_settingKeys), std::end(s_settingKeys));
    EXPECT_EQ(keyNames("Velmar"), expected) << "the sixteen keys and the seven table keys, nothing else";

    // Source and func are kept as positions counted from 1, so the stored letter "N" is 1 in
    // memory; "L" for PtsLeft becomes the flag 1.
    EXPECT_EQ(settings->source, 1);
    EXPECT_EQ(settings->func, 1);
    EXPECT_EQ(settings->scrollSens, 100);
    EXPECT_EQ(settings->pageSens, 5);
    EXPECT_EQ(settings->moveRaise, 1);
    EXPECT_EQ(settings->ptsLeft, 1);
    EXPECT_EQ(settings->pace, 7);
    // The three presence flags stay 0 although TwoEnabled, PtsOn and Touch are in the profile by
    // now: they tell what was there before the first run saved its defaults.
    for (auto* field : { &settings->twoEnabled, &settings->scrollInv, &settings->magAbove, &settings->ptsOn,
             &settings->ptsDrag, &settings->ptsPR, &settings->speed, &settings->touch, &settings->useLMScroll,
             &settings->twoEnabledStored, &settings->ptsOnStored, &settings->touchStored })
        EXPECT_EQ(*field, 0);
    EXPECT_NE(settings->tuningTables.load(), nullptr) << "the first run builds the tables";
    // Touch is 0 and picks the first byte of SX_SNSTVTY. Pace is 7 and picks the byte at index 7
    // of SX_JKCUR, counted from 0: 5F 69 73 7D 87 91 9B A5 gives 0xA5.
    EXPECT_EQ(settings->tuningValue(1, settings->touch), 0x80u);
    EXPECT_EQ(settings->tuningValue(6, settings->pace), 0xA5u);
}

TEST_F(SettingsLoad, StoredValuesConvertAndCorrect)
{
    using Field = std::function<std::int32_t(const Settings&)>;
    // The reader function gives every field as a 32-bit integer, so fields of different widths fit
    // in one table.
    struct Row {
        const char* key;
        const char* stored;
        Field field;
        std::int32_t expected;
    };
    Field const source = [](const Settings& s) { return s.source.load(); };
    Field const func = [](const Settings& s) { return s.func.load(); };
    Field const scrollSens = [](const Settings& s) { return s.scrollSens.load(); };
    // Source takes only the first character and looks up its position among N, A, B, 3, 2, S: "32"
    // is read as '3' and gives 4. Func does the same with N, S, M, V, so "SM" gives 2. Case
    // matters, and an unknown or empty value gives 1. Numbers skip leading blanks and stop at the
    // first other character, so " 250x" is 250; ScrollSens falls back to 100 when the result is
    // not positive, while Speed keeps -1. The flags need the exact text, so "1 " is 0, and a
    // stored "yes" gives 0 even where the default is 1.
    const Row rows[] = {
        { "Source", "B", source, 3 },
        { "Source", "b", source, 1 },
        { "Source", "X", source, 1 },
        { "Source", "32", source, 4 },
        { "Source", "", source, 1 },
        { "Source", "S", source, 6 },
        { "Source", "2", source, 5 },
        { "Func", "V", func, 4 },
        { "Func", "x", func, 1 },
        { "Func", "SM", func, 2 },
        { "ScrollSens", "0", scrollSens, 100 },
        { "ScrollSens", "-3", scrollSens, 100 },
        { "ScrollSens", "abc", scrollSens, 100 },
        { "ScrollSens", " 250x", scrollSens, 250 },
        { "PageSens", "0", [](const Settings& s) { return s.pageSens.load(); }, 5 },
        { "PageSens", "12", [](const Settings& s) { return s.pageSens.load(); }, 12 },
        { "Speed", "-1", [](const Settings& s) { return s.speed.load(); }, -1 },
        { "Pace", "+3", [](const Settings& s) { return s.pace.load(); }, 3 },
        { "UseLMScroll", "2", [](const Settings& s) { return s.useLMScroll.load(); }, 2 },
        { "TwoEnabled", "1", [](const Settings& s) { return s.twoEnabled.load(); }, 1 },
        { "TwoEnabled", "1 ", [](const Settings& s) { return s.twoEnabled.load(); }, 0 },
        { "MoveRaise", "0", [](const Settings& s) { return s.moveRaise.load(); }, 0 },
        { "MoveRaise", "yes", [](const Settings& s) { return s.moveRaise.load(); }, 0 },
        { "PtsLeft", "L", [](const Settings& s) { return s.ptsLeft.load(); }, 1 },
        { "PtsLeft", "l", [](const Settings& s) { return s.ptsLeft.load(); }, 0 },
        { "PtsLeft", "R", [](const Settings& s) { return s.ptsLeft.load(); }, 0 },
        { "PtsPR", "1", [](const Settings& s) { return s.ptsPR.load(); }, 1 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << "='" << row.stored << "'");
        // A null key deletes the whole application, so no row inherits a key from the one before.
        PrfWriteProfileString(m_hini, "Velmar", nullptr, nullptr);
        put("Velmar", "Touch", "0"); // not a first run: nothing is saved over the value
        put("Velmar", row.key, row.stored);
        // The temporary record lives until the end of this statement, long enough for the reader
        // function to use it.
        EXPECT_EQ(row.field(*loaded()), row.expected);
        // A correction stays in memory: for ScrollSens "-3" the record holds 100 while the profile
        // still says "-3".
        EXPECT_EQ(get("Velmar", row.key), row.stored) << "load writes nothing back";
    }
}

TEST_F(SettingsLoad, PresenceFlagsDecideTheFirstRun)
{
    // A null pointer leaves the key out of the profile, whereas "?" is really written; load has to
    // treat both alike.
    struct Row {
        const char* twoEnabled;
        const char* ptsOn;
        const char* touch;
        bool firstRun;
    };
    // Any one of the three keys is enough to rule out a first run, even with the value "0"; all
    // three must be missing for one to happen.
    const Row rows[] = {
        { nullptr, nullptr, "3", false },
        { "1", nullptr, nullptr, false },
        { nullptr, "0", nullptr, false },
        { "?", "?", "?", true }, // a stored "?" counts as missing
        { "?", "?", "0", false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "TwoEnabled " << (row.twoEnabled ? row.twoEnabled : "-") << " PtsOn "
                                        << (row.ptsOn ? row.ptsOn : "-") << " Touch " << (row.touch ? row.touch : "-"));
        PrfWriteProfileString(m_hini, "Velmar", nullptr, nullptr);
        if (row.twoEnabled)
            put("Velmar", "TwoEnabled", row.twoEnabled);
        if (row.ptsOn)
            put("Velmar", "PtsOn", row.ptsOn);
        if (row.touch)
            put("Velmar", "Touch", row.touch);
        auto settings = loaded();
        EXPECT_EQ(settings->twoEnabledStored, row.twoEnabled && std::string(row.twoEnabled) != "?");
        EXPECT_EQ(settings->ptsOnStored, row.ptsOn && std::string(row.ptsOn) != "?");
        EXPECT_EQ(settings->touchStored, row.touch && std::string(row.touch) != "?");
        // No row stores Pace itself, so finding it afterwards proves that load saved the defaults.
        EXPECT_EQ(get("Velmar", "Pace") != "<missing>", row.firstRun) << "the first run saves every key";
        // Load builds the tables only as part of a first run; otherwise the pointer stays null
        // until buildTuningTables() is called.
        EXPECT_EQ(settings->tuningTables.load() != nullptr, row.firstRun);
        EXPECT_EQ(settings->pace, 7) << "missing keys take their defaults in memory";
        EXPECT_EQ(settings->moveRaise, 1);
    }
}

TEST_F(SettingsLoad, SystemMouseValuesComeFromTheControlPanel)
{
    // One presence key keeps this load from being a first run.
    put("Velmar", "Touch", "0");
    auto defaults = loaded();
    EXPECT_EQ(defaults->mouseScrollingSpeed, 0);
    EXPECT_EQ(defaults->mousePagekeys, 1);
    EXPECT_EQ(defaults->mouseTabkeys, 1);

    put("LM_ControlPanel", "MouseScrollingSpeed", " 12");
    put("LM_ControlPanel", "MousePagekeys", "0");
    // A missing MouseTabkeys defaults to 1, but a stored value that makes no sense gives 0, so the
    // two cases must not be merged.
    put("LM_ControlPanel", "MouseTabkeys", "x");
    auto stored = loaded();
    EXPECT_EQ(stored->mouseScrollingSpeed, 12);
    EXPECT_EQ(stored->mousePagekeys, 0);
    EXPECT_EQ(stored->mouseTabkeys, 0);
    EXPECT_EQ(keyNames("LM_ControlPanel"),
        (std::vector<std::string> { "MouseScrollingSpeed", "MousePagekeys", "MouseTabkeys" }))
        << "read only: load adds nothing there";
}

TEST_F(SettingsLoad, AnUnusableProfileLeavesTheDefaults)
{
    // The profile path runs through a subdirectory that cannot be used, so nothing can be read
    // from it or saved to it.
    Settings settings("Velmar", (m_dir / "missing" / "x.ini").c_str());
    settings.load();
    EXPECT_EQ(settings.moveRaise, 1);
    EXPECT_EQ(settings.scrollSens, 100);
    EXPECT_EQ(settings.pace, 7);
    EXPECT_EQ(settings.mousePagekeys, 1);
    // With a working profile this entry would be 0x80 from the written defaults. Here they cannot
    // be stored, so the table comes from the fallback text "0".
    EXPECT_EQ(settings.tuningValue(1, 0), 0u) << "tables of the default \"0\" hold one zero byte";
}

// Depends on no other test in this program loading or changing the global record; the tests above
// use records of their own.
TEST(SettingsRecord, TheGlobalRecordStartsEmptyOnTheUserProfile)
{
    EXPECT_STREQ(g_settings.applicationName(), "Velmar");
    EXPECT_EQ(g_settings.profileHandle(), HINI_USERPROFILE);
    EXPECT_EQ(g_settings.tuningTables.load(), nullptr);
    EXPECT_EQ(g_settings.stopRequested, 0);
    EXPECT_EQ(g_settings.stopReader, 0);
    EXPECT_EQ(g_settings.touchStored, 0);
    EXPECT_EQ(g_settings.source, 0) << "nothing is loaded before main";
    // A lookup with no table set published gives 0 instead of following the null pointer, so
    // readers may ask before the first build.
    EXPECT_EQ(g_settings.tuningValue(6, 0), 0u);
}

} // namespace
