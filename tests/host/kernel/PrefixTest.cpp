/*
 * Runs hx::Prefix on real directories: making or opening one, answering settings and drive
 * letters, handing out runtime paths, and refusing a directory others could control. The
 * constructor does the checks; usable(), problem() and runtimeDirSafe() report the outcome.
 * Settings come from a copy of system.ini that reload() refreshes, and runtime paths lead through
 * the directory that was checked, even after a rename. A refusal prints its line during
 * construction, so a test that reads it starts capturing stderr before building the object.
 */
#include <halvix/host/Prefix.h>
#include "tests/support/TemporaryPrefix.h"

#include "PrefixDirFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class PrefixTest : public PrefixDirFixture {
protected:
    // Creates the prefix directory too, so a Prefix built afterwards opens an existing one and
    // leaves the file as written. Truncating lets a loop replace the text between rounds.
    void writeIni(const std::string& text)
    {
        fs::create_directories(root());
        std::ofstream(root() / "system.ini", std::ios::binary | std::ios::trunc) << text;
    }
};

TEST_F(PrefixTest, FirstUseMakesTheLayoutWithDefaults)
{
    hx::Prefix prefix(root());
    EXPECT_TRUE(fs::is_directory(root() / "drives" / "C"));
    EXPECT_TRUE(fs::is_regular_file(prefix.systemIni()));
    struct stat st { };
    // lstat rather than stat, so that a link to a directory would fail the S_ISDIR check below.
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

// Whatever the umask would let the group or others have, what a prefix
// gets is the user's alone.
TEST_F(PrefixTest, ANewPrefixIsPrivateWhateverTheUmask)
{
    struct Entry {
        const char* name;
        mode_t mode;
    };
    // The names are relative to the prefix, so ".." is its parent m_dir/new, missing beforehand as
    // well: parents the constructor has to make are private too.
    const Entry entries[]
        = { { "..", 0700 }, { ".", 0700 }, { "drives", 0700 }, { "drives/C", 0700 }, { "drives/C/HALVIX/BOOT", 0700 },
              { "drives/C/CONFIG.SYS", 0600 }, { "system.ini", 0600 }, { "user.ini", 0600 }, { "run", 0700 } };
    // A directory asked for with 0777 would come out as 0777, 0775, 0755 and 0700 under these
    // masks; just the last would pass by itself.
    for (mode_t mask : { 0, 02, 022, 077 }) {
        SCOPED_TRACE(mask);
        fs::remove_all(m_dir / "new");
        // The umask belongs to the whole process, so it is put back straight after the
        // constructor, ahead of the ASSERT below.
        mode_t const saved = ::umask(mask);
        hx::Prefix prefix(m_dir / "new" / "prefix");
        ::umask(saved);
        ASSERT_TRUE(prefix.usable()) << prefix.problem();
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.name);
            struct stat st { };
            ASSERT_EQ(::lstat((m_dir / "new" / "prefix" / e.name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, e.mode);
        }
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
    // Version is absent and stays so: an existing file is not given the 20.45 of a new prefix, and
    // the caller's fallback is returned.
    EXPECT_EQ(prefix.setting("System", "Version", "fallback"), "fallback");
}

TEST_F(PrefixTest, NumbersFallBackToTheDefaultWithOneWarning)
{
    struct Case {
        const char* line;
        long expected;
        bool warns;
    };
    // An empty value counts as unset and is silent, unlike text that is no number. 0800 would be
    // invalid in octal, so it shows that base 10 is used. 0x400 is 1024 in hexadecimal, the same
    // as the default, so there just the warning tells a refusal from an accepted value.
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
        // Built before the capture, which so holds just what the two reads print. A fresh object
        // per round gives a later bad value its own warning.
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
    // The edit is on disk already, but the setting still comes from what the constructor read.
    EXPECT_EQ(prefix.setting("Objects", "<A>"), "");
    prefix.reload();
    EXPECT_EQ(prefix.setting("Objects", "<a>"), "first");
    // section() keeps the order and spelling of the file, though sections and keys are found
    // without regard to case.
    auto entries = prefix.section("objects");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "<A>");
    EXPECT_EQ(entries[1].second, "second");
}

TEST_F(PrefixTest, DrivesAreTheDirectoriesThatExist)
{
    hx::Prefix prefix(root());
    fs::create_directories(prefix.drivesDir() / "E");
    // A drive letter may lead anywhere: the drives are the user's.
    fs::create_directories(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "elsewhere", prefix.drivesDir() / "F");
    std::ofstream(prefix.drivesDir() / "G") << "a file is no drive";
    struct Case {
        char letter;
        fs::path expected;
    };
    // D has no entry, G is a file and 1 is no letter, so these give an empty path. Z gives "/"
    // although nothing was made for it in drives.
    const Case cases[] = {
        { 'C', prefix.drivesDir() / "C" },
        { 'c', prefix.drivesDir() / "C" },
        { 'E', prefix.drivesDir() / "E" },
        { 'F', m_dir / "elsewhere" },
        { 'D', {} },
        { 'G', {} },
        { 'Z', "/" },
        { '1', {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        fs::path found = prefix.driveDir(c.letter);
        // These are compared as text, since equivalent() cannot resolve an empty path. The others
        // are compared as directories, because the path returned may be spelled differently.
        if (c.expected.empty() || c.letter == 'Z') {
            EXPECT_EQ(found, c.expected);
            continue;
        }
        std::error_code ec;
        EXPECT_TRUE(fs::equivalent(found, c.expected, ec)) << found;
    }
}

// A subdirectory is made on request below run, and a name that would climb out of it yields an
// empty path.
TEST_F(PrefixTest, RuntimeSubdirectoriesArePrivateAndReachTheCheckedDirectory)
{
    hx::Prefix prefix(root());
    ASSERT_TRUE(prefix.usable()) << prefix.problem();
    fs::path sub = prefix.runtimeSubdir("sem");
    ASSERT_FALSE(sub.empty());
    struct stat st { };
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::equivalent(sub, prefix.runtimeDir() / "sem"));
    EXPECT_TRUE(prefix.runtimeSubdir("../escape").empty());

    // Swapped for a link after the check: the held path still leads to
    // the directory that was checked, not to where the link points.
    fs::path file = prefix.runtimePath("probe");
    std::ofstream(file) << "x";
    fs::create_directories(m_dir / "elsewhere");
    // From here the checked directory is called moved-run, and run leads to elsewhere; probe is
    // still found because it moved along with its directory.
    fs::rename(prefix.runtimeDir(), m_dir / "moved-run");
    fs::create_directory_symlink(m_dir / "elsewhere", prefix.runtimeDir());
    EXPECT_TRUE(fs::exists(prefix.runtimePath("probe")));
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "probe"));

    fs::create_directories(m_dir / "elsewhere" / "shm");
    // The link goes into moved-run because that is where runtimeSubdir looks now. Its target
    // exists and is a directory, so it is refused for being a link.
    fs::create_directory_symlink(m_dir / "elsewhere" / "shm", m_dir / "moved-run" / "shm");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(prefix.runtimeSubdir("shm").empty());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
}

// Every prefix or runtime directory that someone else could have made or
// can still change is refused, each with one line that names it.
TEST_F(PrefixTest, AnUntrustworthyPrefixIsRefusedWithOneLine)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&, const fs::path&)> make; // (prefix, scratch)
        const char* named; // the path the line names, relative to the scratch directory
        const char* reason;
        bool needsRoot;
    };
    const Case cases[] = {
        { "run open to all",
            [](const fs::path& p, const fs::path&) {
                fs::create_directories(p / "run");
                fs::permissions(p / "run", fs::perms::all);
            },
            "prefix/run", "open to group or others", false },
        { "run open to the group",
            [](const fs::path& p, const fs::path&) {
                fs::create_directories(p / "run");
                // Mode 0750 gives the group no write access; reading alone is enough to have run
                // refused.
                fs::permissions(p / "run", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
            },
            "prefix/run", "open to group or others", false },
        { "run a link",
            [](const fs::path& p, const fs::path& scratch) {
                fs::create_directories(scratch / "open");
                fs::create_directories(p);
                fs::create_directory_symlink(scratch / "open", p / "run");
            },
            "prefix/run", "symbolic link", false },
        { "run a file",
            [](const fs::path& p, const fs::path&) {
                fs::create_directories(p);
                std::ofstream(p / "run") << "";
            },
            "prefix/run", "not a directory", false },
        { "prefix world-writable",
            [](const fs::path& p, const fs::path&) {
                fs::create_directories(p);
                fs::permissions(p, fs::perms::all);
            },
            "prefix", "writable by every user", false },
        { "prefix a regular file", [](const fs::path& p, const fs::path&) { std::ofstream(p) << "not a directory"; },
            "prefix", "Not a directory", false },
        { "prefix under a file",
            [](const fs::path& p, const fs::path& scratch) {
                std::ofstream(scratch / "file") << "";
                (void)p;
            },
            "file/prefix", "cannot be made", false },
        { "prefix of another user",
            [](const fs::path& p, const fs::path&) {
                fs::create_directories(p);
                ASSERT_EQ(chown(p.c_str(), 12345, 12345), 0);
            },
            "prefix", "owned by another user", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0)
            continue;
        fs::path scratch = m_dir / "case";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        // Works out the path from the expected name: "file/prefix" starts with "file/" and gives
        // scratch/file/prefix, whereas "prefix/run" gives scratch/prefix.
        fs::path prefixDir
            = std::string(c.named).rfind("file/", 0) == 0 ? scratch / "file" / "prefix" : scratch / "prefix";
        c.make(prefixDir, scratch);
        ::testing::internal::CaptureStderr();
        hx::Prefix prefix(prefixDir);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(prefix.usable());
        EXPECT_FALSE(prefix.runtimeDirSafe());
        EXPECT_TRUE(prefix.runtimePath("mouse-driver.state").empty());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Equality shows that the printed line and problem() are one text, and that nothing else
        // was printed.
        EXPECT_EQ(err, prefix.problem() + "\n");
        // The space after the path keeps a longer one from matching: "prefix " is not found in
        // "prefix/run ".
        EXPECT_NE(err.find((scratch / c.named).string() + " "), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // Nothing was made in or through what was refused.
        EXPECT_FALSE(fs::exists(scratch / "open" / "sem"));
    }
}

// The prefix itself stays with the user running the test; the owner of run alone causes the
// refusal, which also leaves runtimeSubdir with nothing to return.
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
    // The target is an ordinary directory of the same user; being a link is what has run refused.
    fs::create_directory_symlink(m_dir / "elsewhere", root() / "run");
    hx::Prefix prefix(root());
    EXPECT_FALSE(prefix.runtimeDirSafe());
}

} // namespace
