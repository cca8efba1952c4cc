// Path resolution, the current drive and directory, and the host-path helpers.
#include "FilesPrefix.h"

#include <halvix/host/HostPath.h>

namespace fs = std::filesystem;

namespace {

// The drives are reached through the prefix's checked directory, by a path
// of its own: a resolved path names the same entry as the expected one,
// with the case found on disk.
::testing::AssertionResult sameEntry(const fs::path& resolved, const fs::path& expected)
{
    // Canonical forms are compared so that two routes to one entry count as equal, and
    // weakly_canonical accepts a missing tail, so names yet to be created can be checked too. The
    // raw last components are compared as well, since following links could hide a wrong spelling
    // there.
    if (fs::weakly_canonical(resolved) == fs::weakly_canonical(expected) && resolved.filename() == expected.filename())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << resolved << " is not " << expected;
}

// Every test starts with names in mixed case, so a lookup in another case has to find the spelling
// on disk.
class PathTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        writeFile(linux("Dir/Mixed.Txt"), "mixed");
        writeFile(linux("Dir/Sub/Deep.dat"), "deep");
    }
};

struct ResolveCase {
    const char* path; // below the test directory unless it starts with a drive
    bool forCreate;
    const char* expected; // below the test directory; null: no result
};

TEST_F(PathTest, ResolvesComponentsWhateverTheirCase)
{
    // With forCreate only the last component may be missing. DIR\NewFile.TXT becomes
    // Dir/NewFile.TXT: the existing directory takes its case from disk, the new name keeps the
    // case given. NoDir\New.txt fails because its parent is missing, and Mixed.Txt\Below because
    // its parent is a file.
    const ResolveCase cases[] = {
        { "Dir\\Mixed.Txt", false, "Dir/Mixed.Txt" },
        { "DIR\\MIXED.TXT", false, "Dir/Mixed.Txt" },
        { "dir/sub/DEEP.DAT", false, "Dir/Sub/Deep.dat" },
        { "Dir\\.\\Sub\\..\\mixed.txt", false, "Dir/Mixed.Txt" },
        { "dir\\\\Sub\\\\deep.dat", false, "Dir/Sub/Deep.dat" },
        { "DIR\\NewFile.TXT", false, nullptr },
        { "DIR\\NewFile.TXT", true, "Dir/NewFile.TXT" },
        { "DIR\\SUB\\New.Dat", true, "Dir/Sub/New.Dat" },
        { "NoDir\\New.txt", true, nullptr },
        { "Dir\\Mixed.Txt\\Below", true, nullptr },
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.path);
        auto resolved = hx::resolveHostPath(host(c.path), c.forCreate);
        if (!c.expected) {
            EXPECT_FALSE(resolved.has_value());
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences the result; a failure here
        // also ends the remaining cases.
        ASSERT_TRUE(resolved.has_value());
        EXPECT_TRUE(sameEntry(*resolved, linux(c.expected)));
    }
}

TEST_F(PathTest, RefusesPathsOutsideTheDriveAndPatterns)
{
    struct Case {
        const char* path;
        APIRET rc;
    } const cases[] = {
        { "C:\\..", ERROR_PATH_NOT_FOUND },
        { "C:\\..\\D\\x", ERROR_PATH_NOT_FOUND },
        { "C:\\Dir\\..\\..\\..\\etc", ERROR_PATH_NOT_FOUND },
        { "C:/../..", ERROR_PATH_NOT_FOUND },
        { "Q:\\file", ERROR_INVALID_DRIVE },
        { "", ERROR_PATH_NOT_FOUND },
        { "C:\\new*.txt", ERROR_INVALID_NAME },
        { "C:\\d?r\\new.txt", ERROR_INVALID_NAME },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::path out;
        EXPECT_EQ(hx::resolveHostPath(c.path, &out), c.rc);
        HFILE hf = 0;
        // The open may create the file, so a refusal comes from the path itself and not from the
        // file being absent. It must give the same code as the resolver.
        EXPECT_EQ(openFile(c.path, &hf, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE),
            c.rc);
    }
}

TEST_F(PathTest, ReportsWhichComponentIsMissing)
{
    fs::path out;
    // When only the last component is missing, the output path is still filled in and names where
    // the file would be.
    EXPECT_EQ(hx::resolveHostPath(host("Dir\\missing.txt"), &out), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(sameEntry(out, linux("Dir/missing.txt")));
    // A missing directory gives the other code, and so does a file used as a directory.
    EXPECT_EQ(hx::resolveHostPath(host("Missing\\file.txt"), &out), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(hx::resolveHostPath(host("Dir\\Mixed.Txt\\x"), &out), ERROR_PATH_NOT_FOUND);
}

TEST_F(PathTest, DriveZIsTheLinuxRoot)
{
    writeFile(linux("Dir/Sub/Deep.dat"), "deep");
    // The Linux path is absolute, so putting Z: before it already makes a full host path, with
    // forward slashes.
    std::string z = "Z:" + linux("Dir/Sub/Deep.dat").string();
    auto resolved = hx::resolveHostPath(z, false);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(sameEntry(*resolved, linux("Dir/Sub/Deep.dat")));
    EXPECT_EQ(hx::toHostPath("/"), "Z:\\");
    // The conversion works on names that do not exist and keeps their case.
    EXPECT_EQ(hx::toHostPath("/no-such-dir/A/b.txt"), "Z:\\no-such-dir\\A\\b.txt");
}

TEST_F(PathTest, HostPathOfALinuxPathNamesItsDrive)
{
    // The test directory lies below both C: and the Linux root, which is Z:. The closer drive must
    // win.
    EXPECT_EQ(hx::toHostPath(linux("Dir/Sub/Deep.dat")), host("Dir\\Sub\\Deep.dat"));
    EXPECT_EQ(hx::toHostPath(FilesPrefix::instance().drive('D')), "D:\\");
    // The .. is folded away before the conversion: a/../b leaves b.
    EXPECT_EQ(hx::toHostPath(FilesPrefix::instance().drive('E') / "a" / ".." / "b"), "E:\\b");
}

TEST_F(PathTest, RelativePathsStartAtTheCurrentDirectory)
{
    // Drives count from 1 for A:, so 3 is C:. It is made current first, because setting a
    // directory on another drive would not move the process there.
    ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir(host("dir").c_str()), NO_ERROR);
    EXPECT_EQ(fs::current_path(), linux("Dir")); // children start there too

    auto resolved = hx::resolveHostPath("SUB\\deep.dat", false);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(sameEntry(*resolved, linux("Dir/Sub/Deep.dat")));
    resolved = hx::resolveHostPath("..\\Dir\\mixed.txt", false);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(sameEntry(*resolved, linux("Dir/Mixed.Txt")));
    // Without a backslash after the colon the path starts at the current directory of C:, here
    // Dir, not at the root.
    resolved = hx::resolveHostPath("C:mixed.txt", false);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(sameEntry(*resolved, linux("Dir/Mixed.Txt")));
    // A lone backslash is the root of the current drive.
    resolved = hx::resolveHostPath("\\", false);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(sameEntry(*resolved, FilesPrefix::instance().drive('C')));
    HFILE hf = 0;
    ASSERT_EQ(openFile("sub\\Created.TXT", &hf, OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE),
        NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_TRUE(fs::exists(linux("Dir/Sub/Created.TXT")));
}

TEST_F(PathTest, CurrentDriveFollowsTheLinuxCurrentDirectory)
{
    ULONG drive = 0, map = 0;
    // The directory is changed behind the Dos calls' back, so they must work out the drive from
    // the process's real directory.
    fs::current_path(linux("Dir/Sub"));
    ASSERT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 3u);
    // Bit 0 stands for A:. The mask 0x1F keeps A: to E:, and 0x1C is bits 2, 3 and 4.
    EXPECT_EQ(map & 0x1F, 0x1Cu); // C, D, E and not A, B
    EXPECT_TRUE(map & (1u << 25)); // Z

    char buf[256];
    ULONG cb = sizeof buf;
    ASSERT_EQ(DosQueryCurrentDir(0, buf, &cb), NO_ERROR);
    EXPECT_EQ(std::string(buf), host("Dir\\Sub").substr(3));

    // The Linux root is outside C:, D: and E:, which leaves Z:, the 26th drive; its root is
    // reported as an empty string.
    fs::current_path("/");
    ASSERT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 26u);
    cb = sizeof buf;
    ASSERT_EQ(DosQueryCurrentDir(0, buf, &cb), NO_ERROR);
    EXPECT_STREQ(buf, "");
}

TEST_F(PathTest, QueryCurrentDirGivesTheSizeItNeeds)
{
    fs::current_path(linux("Dir/Sub"));
    std::string expected = host("Dir\\Sub").substr(3);
    char buf[256];
    ULONG cb = static_cast<ULONG>(expected.size()); // one short: no room for the terminator
    EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), ERROR_BUFFER_OVERFLOW);
    // The failed call leaves the needed size in cb, terminator included, so the retry below passes
    // with exactly that size.
    EXPECT_EQ(cb, expected.size() + 1);
    ASSERT_EQ(DosQueryCurrentDir(0, buf, &cb), NO_ERROR);
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(DosQueryCurrentDir(0, buf, nullptr), ERROR_INVALID_PARAMETER);
    // The full size is restored so that the drive number is the only thing wrong in the next
    // calls.
    cb = sizeof buf;
    EXPECT_EQ(DosQueryCurrentDir(17, buf, &cb), ERROR_INVALID_DRIVE); // Q:
    EXPECT_EQ(DosQueryCurrentDir(27, buf, &cb), ERROR_INVALID_DRIVE);
}

TEST_F(PathTest, EachDriveKeepsItsOwnCurrentDirectory)
{
    fs::create_directories(FilesPrefix::instance().drive('D') / "Work");
    fs::current_path(linux("Dir"));
    ASSERT_EQ(DosSetCurrentDir("D:\\work"), NO_ERROR); // another drive: remembered only
    ULONG drive = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
    EXPECT_EQ(drive, 3u);

    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    // Switching drives moves the process into the directory remembered for D:, spelled as on disk
    // although it was set as work.
    EXPECT_EQ(fs::current_path(), FilesPrefix::instance().drive('D') / "Work");
    char buf[256];
    ULONG cb = sizeof buf;
    // C: is no longer current, yet its directory can still be asked for by number.
    ASSERT_EQ(DosQueryCurrentDir(3, buf, &cb), NO_ERROR);
    EXPECT_EQ(std::string(buf), host("Dir").substr(3));

    ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_EQ(fs::current_path(), linux("Dir"));
    EXPECT_EQ(DosSetDefaultDisk(1), ERROR_INVALID_DRIVE);
    // Zero means the current drive in DosQueryCurrentDir, but it is no drive that can be selected.
    EXPECT_EQ(DosSetDefaultDisk(0), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetCurrentDir(host("Dir\\Mixed.Txt").c_str()), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosSetCurrentDir(host("Nothing").c_str()), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosSetCurrentDir(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(PathTest, FullNameQueryGivesTheCaseOnDisk)
{
    char buf[512];
    ASSERT_EQ(DosQueryPathInfo(host("DIR\\SUB\\deep.DAT").c_str(), FIL_QUERYFULLNAME, buf, sizeof buf), NO_ERROR);
    EXPECT_EQ(std::string(buf), host("Dir\\Sub\\Deep.dat"));
    // Five bytes cannot hold even the drive, the backslash and Dir with a terminator, which take
    // seven.
    EXPECT_EQ(DosQueryPathInfo(host("DIR\\SUB\\deep.DAT").c_str(), FIL_QUERYFULLNAME, buf, 5), ERROR_BUFFER_OVERFLOW);
}

} // namespace
