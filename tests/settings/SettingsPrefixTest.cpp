// The settings record on the user profile of a prefix of its own, and the
// speed level that follows the prefix's screen width.
#include "settings/Settings.h"

#include <halvix/host/Prefix.h>
#include <halvix/profile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

class SettingsPrefix : public testing::Test {
protected:
    // One prefix for the program, made before the first host call.
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-settings-prefix-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_prefix = pattern;
        ::setenv("HALVIX_PREFIX", pattern.c_str(), 1);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_prefix); }

    static void setScreenWidth(int width)
    {
        hx::Prefix& prefix = hx::Prefix::current();
        std::ifstream in(prefix.systemIni());
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::string edited = text.str();
        std::size_t const at = edited.find("ScreenWidth=");
        ASSERT_NE(at, std::string::npos) << edited;
        std::size_t const end = edited.find('\n', at);
        edited.replace(at, end - at, "ScreenWidth=" + std::to_string(width));
        std::ofstream(prefix.systemIni(), std::ios::trunc) << edited;
        prefix.reload();
    }

    static std::string userValue(const char* key)
    {
        char buffer[64];
        PrfQueryProfileString(HINI_USERPROFILE, "Velmar", key, "<missing>", buffer, sizeof buffer);
        return buffer;
    }

    static inline std::filesystem::path s_prefix;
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
