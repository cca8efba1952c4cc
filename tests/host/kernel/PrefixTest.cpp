#include <halvix/host/Prefix.h>
#include <halvix/host/TemporaryPrefix.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each test builds its own Prefix object on a directory of its own, so the
// process-wide prefix stays out of the way.
class PrefixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "halvix-prefix-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path root() const { return m_dir / "prefix"; }

    void writeIni(const std::string& text)
    {
        fs::create_directories(root());
        std::ofstream(root() / "system.ini", std::ios::binary | std::ios::trunc) << text;
    }

    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_dir;
};

TEST_F(PrefixTest, FirstUseMakesTheLayoutWithDefaults)
{
    hx::Prefix prefix(root());
    EXPECT_TRUE(fs::is_directory(root() / "drives" / "C"));
    EXPECT_TRUE(fs::is_regular_file(prefix.systemIni()));
    struct stat st { };
    ASSERT_EQ(lstat(prefix.runtimeDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_TRUE(prefix.runtimeDirSafe());

    struct Default {
        const char* key;
        const char* value;
    };
    for (auto [key, value] : { Default { "BootDrive", "C" }, Default { "Version", "20.45" },
             Default { "Revision", "9.29" }, Default { "ScreenWidth", "1024" }, Default { "ScreenHeight", "768" } }) {
        SCOPED_TRACE(key);
        EXPECT_EQ(prefix.setting("System", key), value);
    }
}

TEST_F(PrefixTest, AnExistingSystemIniIsKeptAsItIs)
{
    const std::string text = "[System]\nBootDrive=D\nMyOwnKey=kept\n[Elsewhere]\nX=1\n";
    writeIni(text);
    hx::Prefix prefix(root());
    EXPECT_EQ(readFile(prefix.systemIni()), text);
    EXPECT_EQ(prefix.setting("system", "myownkey"), "kept");
    EXPECT_EQ(prefix.setting("Elsewhere", "X"), "1");
    EXPECT_EQ(prefix.setting("System", "Version", "fallback"), "fallback");
}

TEST_F(PrefixTest, NumbersFallBackToTheDefaultWithOneWarning)
{
    struct Case {
        const char* line;
        long expected;
        bool warns;
    };
    const Case cases[] = {
        { "ScreenWidth=800", 800, false },
        { "ScreenWidth=  640  ", 640, false },
        { "ScreenWidth=0800", 800, false }, // decimal, leading zeros and all
        { "ScreenWidth=0x400", 1024, true },
        { "ScreenWidth=", 1024, false },
        { "", 1024, false },
        { "ScreenWidth=wide", 1024, true },
        { "ScreenWidth=12px", 1024, true },
        { "ScreenWidth=99999999999999999999999", 1024, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeIni(std::string("[System]\n") + c.line + "\n");
        hx::Prefix prefix(root());
        ::testing::internal::CaptureStderr();
        long first = prefix.settingInt("System", "ScreenWidth", 1024);
        long second = prefix.settingInt("System", "ScreenWidth", 1024);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(second, c.expected);
        size_t lines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
        EXPECT_EQ(lines, c.warns ? 1u : 0u) << err;
        if (c.warns) {
            EXPECT_NE(err.find("ScreenWidth"), std::string::npos) << err;
        }
    }
}

TEST_F(PrefixTest, ReloadSeesAnEditedFile)
{
    hx::Prefix prefix(root());
    writeIni("[Objects]\n<A>=first\n<B>=second\n");
    EXPECT_EQ(prefix.setting("Objects", "<A>"), "");
    prefix.reload();
    EXPECT_EQ(prefix.setting("Objects", "<a>"), "first");
    auto entries = prefix.section("objects");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "<A>");
    EXPECT_EQ(entries[1].second, "second");
}

TEST_F(PrefixTest, DrivesAreTheDirectoriesThatExist)
{
    hx::Prefix prefix(root());
    fs::create_directories(prefix.drivesDir() / "E");
    struct Case {
        char letter;
        fs::path expected;
    };
    const Case cases[] = {
        { 'C', prefix.drivesDir() / "C" },
        { 'c', prefix.drivesDir() / "C" },
        { 'E', prefix.drivesDir() / "E" },
        { 'D', {} },
        { 'Z', "/" },
        { '1', {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        EXPECT_EQ(prefix.driveDir(c.letter), c.expected);
    }
}

TEST_F(PrefixTest, ARuntimeDirectoryTooOpenIsTightened)
{
    fs::create_directories(root() / "run");
    ASSERT_EQ(chmod((root() / "run").c_str(), 0777), 0);
    hx::Prefix prefix(root());
    struct stat st { };
    ASSERT_EQ(stat(prefix.runtimeDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(prefix.runtimeDirSafe());
    fs::path sub = prefix.runtimeSubdir("sem");
    ASSERT_FALSE(sub.empty());
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(prefix.runtimeSubdir("../escape").empty());
}

TEST_F(PrefixTest, ARuntimeDirectoryOfAnotherUserIsRefused)
{
    fs::create_directories(root() / "run");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory to another user";
    ASSERT_EQ(chown((root() / "run").c_str(), 12345, 12345), 0);
    ::testing::internal::CaptureStderr();
    hx::Prefix prefix(root());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(prefix.runtimeDirSafe());
    EXPECT_TRUE(prefix.runtimeSubdir("sem").empty());
    EXPECT_NE(err.find("another user"), std::string::npos) << err;
}

TEST_F(PrefixTest, ARuntimeLinkIsRefused)
{
    fs::create_directories(m_dir / "elsewhere");
    fs::create_directories(root());
    fs::create_directory_symlink(m_dir / "elsewhere", root() / "run");
    hx::Prefix prefix(root());
    EXPECT_FALSE(prefix.runtimeDirSafe());
}

} // namespace
