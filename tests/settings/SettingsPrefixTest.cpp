// The settings record on the user profile of a prefix of its own, and the
// speed level that follows the prefix's screen width.
#include "settings/Settings.h"

#include <halvix/host/Prefix.h>
#include "tests/support/TemporaryPrefix.h"
#include <halvix/profile.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The prefix of this test program, made before the first host call.
hx::test::TemporaryPrefix s_prefix;

class SettingsPrefix : public testing::Test {
protected:
    static void setScreenWidth(int width)
    {
        hx::test::TemporaryPrefix::writeSystemIni("[System]\nScreenWidth=" + std::to_string(width) + "\n");
    }

    static std::string userValue(const char* key)
    {
        char buffer[64];
        PrfQueryProfileString(HINI_USERPROFILE, "Velmar", key, "<missing>", buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(SettingsPrefix, SpeedMinusOneFollowsTheScreenWidth)
{
    struct Row {
        int width, level;
    };
    const Row rows[] = { { 1024, 2 }, { 1280, 3 }, { 1600, 4 }, { 800, 1 } };
    Settings settings;
    settings.speed = -1;
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "width " << row.width);
        setScreenWidth(row.width);
        EXPECT_EQ(settings.speedLevel(), row.level);
    }
    settings.speed = 0;
    EXPECT_EQ(settings.speedLevel(), 0);
}

TEST_F(SettingsPrefix, TheGlobalRecordLoadsAndResetsTheUserProfile)
{
    g_settings.buildTuningTables();
    g_settings.load();
    EXPECT_EQ(userValue("Pace"), "7") << "a first run on the user profile saves the defaults";
    EXPECT_EQ(userValue("SX_VALUE6"), "19 2F 4F 72 9E");
    EXPECT_TRUE(std::filesystem::exists(hx::Prefix::current().userIni()));

    PrfWriteProfileString(HINI_USERPROFILE, "Velmar", "Func", "M");
    PrfWriteProfileString(HINI_USERPROFILE, "Velmar", "SX_SNSTVTY", "11");
    g_settings.load();
    EXPECT_EQ(g_settings.func, 3);
    EXPECT_EQ(g_settings.tuningValue(1, 0), 0x80u) << "a reload that is no first run keeps the tables";

    // "-i": the application goes, and the next load is a first run again.
    g_settings.deleteApplication();
    g_settings.load();
    EXPECT_EQ(g_settings.func, 1);
    EXPECT_EQ(userValue("Func"), "N");
    EXPECT_EQ(g_settings.tuningValue(1, 0), 0x80u);
}

} // namespace
