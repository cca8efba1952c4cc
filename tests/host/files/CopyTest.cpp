// DosCopy, DosMove, DosDelete, DosCreateDir, DosDeleteDir and
// DosReplaceModule within one process.
#include "FilesPrefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using CopyTest = FilesTest;

// A failed stat is only recorded as a test failure. The zeroed struct then yields time 0, so the
// caller's own comparison fails too.
struct timespec mtimeOf(const fs::path& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

// Sets access and write time to the same whole second. ASSERT_EQ returns only from this helper, so
// a caller carries on after a failure here.
void setMtime(const fs::path& path, time_t when)
{
    struct timespec times[2] = { { when, 0 }, { when, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(CopyTest, CopyKeepsTheLastWriteTime)
{
    writeFile(linux("Src/Payload.Sys"), "new contents");
    // The time lies years in the past, so a target that merely got the time of its creation cannot
    // pass the check below.
    setMtime(linux("Src/Payload.Sys"), 1016193600); // 2002-03-15
    fs::create_directories(linux("Dst"));
    // The source is found although its case differs from the name on disk. The target does not
    // exist yet, so it takes the spelling given here, inside the existing Dst.
    ASSERT_EQ(DosCopy(host("SRC\\PAYLOAD.SYS").c_str(), host("dst\\Target.SYS").c_str(), DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(readFile(linux("Dst/Target.SYS")), "new contents");
    EXPECT_EQ(mtimeOf(linux("Dst/Target.SYS")).tv_sec, 1016193600);
    // The iterator skips only the entries . and .., so a hidden temporary would be counted as well
    // and make this 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(linux("Dst")), fs::directory_iterator()), 1)
        << "no temporary is left behind";
}

TEST_F(CopyTest, ExistingTargetNeedsTheOption)
{
    // Each row gives the option, its return code and what Target must hold afterwards. Both
    // refused rows have to leave "installed" untouched.
    struct Case {
        ULONG option;
        APIRET rc;
        const char* after;
    } const cases[] = {
        { 0, ERROR_ACCESS_DENIED, "installed" },
        { DCPY_EXISTING, NO_ERROR, "payload" },
        { DCPY_APPEND, NO_ERROR, "installedpayload" },
        { 0x8, ERROR_INVALID_PARAMETER, "installed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Both files are written anew for each row because a successful copy changes Target.
        // Without this the append row would start from "payload" and end as "payloadpayload".
        writeFile(linux("payload"), "payload");
        writeFile(linux("Target"), "installed");
        EXPECT_EQ(DosCopy(host("payload").c_str(), host("TARGET").c_str(), c.option), c.rc);
        EXPECT_EQ(readFile(linux("Target")), c.after);
        EXPECT_FALSE(fs::exists(linux("TARGET"))) << "the existing name is replaced, not a second one made";
    }
}

TEST_F(CopyTest, CopyFailuresNameTheirCause)
{
    writeFile(linux("src"), "x");
    fs::create_directories(linux("folder"));
    // A missing last component is ERROR_FILE_NOT_FOUND and a missing directory before it is
    // ERROR_PATH_NOT_FOUND, on either side. A directory as source or target is refused, and so is
    // the last row, where both names mean one file because case is ignored.
    struct Case {
        const char* source;
        const char* target;
        APIRET rc;
    } const cases[] = {
        { "missing", "t", ERROR_FILE_NOT_FOUND },
        { "nodir\\src", "t", ERROR_PATH_NOT_FOUND },
        { "src", "nodir\\t", ERROR_PATH_NOT_FOUND },
        { "folder", "t", ERROR_ACCESS_DENIED },
        { "src", "folder", ERROR_ACCESS_DENIED },
        { "src", "SRC", ERROR_ACCESS_DENIED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
        EXPECT_EQ(DosCopy(host(c.source).c_str(), host(c.target).c_str(), DCPY_EXISTING), c.rc);
    }
    // Opening the target for replacement in the src to SRC row could have emptied the source, so
    // its contents are checked after all the rows.
    EXPECT_EQ(readFile(linux("src")), "x");
}

TEST_F(CopyTest, CopyRespectsShareModesOfOpenFiles)
{
    writeFile(linux("src"), "new");
    writeFile(linux("busy"), "old");
    HFILE holder = 0;
    // The holder only reads, but it denies writing to others. That denial is what the copy onto
    // busy has to respect, even with DCPY_EXISTING.
    ASSERT_EQ(openFile(host("busy"), &holder, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
        NO_ERROR);
    EXPECT_EQ(DosCopy(host("src").c_str(), host("busy").c_str(), DCPY_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readFile(linux("busy")), "old");
    EXPECT_EQ(DosClose(holder), NO_ERROR);
    // The same call succeeds once the holder is closed, which ties the earlier refusal to the open
    // handle and not to the file.
    EXPECT_EQ(DosCopy(host("src").c_str(), host("busy").c_str(), DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(readFile(linux("busy")), "new");
}

TEST_F(CopyTest, MoveStaysOnItsDrive)
{
    writeFile(linux("Boot/PNTDD.SYS"), "driver");
    fs::create_directories(linux("Backup"));
    // D exists in the test prefix and Z is not made there, yet both give the same code because
    // neither is the source's drive. The third target stays on C and fails only for its missing
    // directory.
    struct Case {
        const char* to;
        APIRET rc;
    } const cases[] = {
        { "D:\\PNTDD.SYS", ERROR_NOT_SAME_DEVICE },
        { "Z:\\tmp\\PNTDD.SYS", ERROR_NOT_SAME_DEVICE },
        { "C:\\nodir\\PNTDD.000", ERROR_PATH_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(DosMove(host("boot\\pntdd.sys").c_str(), c.to), c.rc);
        // A refused move must leave the source in place. The next row and the successful move
        // below start from the same file.
        EXPECT_EQ(readFile(linux("Boot/PNTDD.SYS")), "driver");
    }
    ASSERT_EQ(DosMove(host("boot\\pntdd.sys").c_str(), host("BACKUP\\PNTDD.000").c_str()), NO_ERROR);
    EXPECT_FALSE(fs::exists(linux("Boot/PNTDD.SYS")));
    EXPECT_EQ(readFile(linux("Backup/PNTDD.000")), "driver");
    // The directory Boot is still there after the move, so the missing source is a file error and
    // not a path error.
    EXPECT_EQ(DosMove(host("boot\\pntdd.sys").c_str(), host("x").c_str()), ERROR_FILE_NOT_FOUND);
}

TEST_F(CopyTest, MoveNeverReplacesButMayChangeCase)
{
    writeFile(linux("a.txt"), "a");
    writeFile(linux("b.txt"), "b");
    // B.TXT matches the existing b.txt, a different file, so the move is refused. Further down
    // A.TXT matches the source itself, which is a rename and no collision.
    EXPECT_EQ(DosMove(host("a.txt").c_str(), host("B.TXT").c_str()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readFile(linux("b.txt")), "b");
    ASSERT_EQ(DosMove(host("a.txt").c_str(), host("A.TXT").c_str()), NO_ERROR);
    EXPECT_TRUE(fs::exists(linux("A.TXT")));
    EXPECT_FALSE(fs::exists(linux("a.txt")));
}

TEST_F(CopyTest, OpenFilesCannotBeDeletedOrMoved)
{
    writeFile(linux("open.log"), "log");
    HFILE hf = 0;
    // OPEN_SHARE_DENYNONE permits other readers and writers, yet delete and move are still
    // refused. Being open is enough, unlike a plain Linux unlink or rename.
    ASSERT_EQ(openFile(host("open.log"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
        NO_ERROR);
    EXPECT_EQ(DosDelete(host("open.log").c_str()), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(DosMove(host("open.log").c_str(), host("moved.log").c_str()), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(linux("open.log")));
    ASSERT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(DosDelete(host("OPEN.LOG").c_str()), NO_ERROR);
    EXPECT_FALSE(fs::exists(linux("open.log")));
    EXPECT_EQ(DosDelete(host("open.log").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosDelete(host("nodir\\open.log").c_str()), ERROR_PATH_NOT_FOUND);

    writeFile(linux("locked.ro"), "r");
    // Linux decides an unlink by the directory's permissions, not the file's. The refusal
    // therefore has to come from DosDelete looking at the file's own mode.
    fs::permissions(linux("locked.ro"), fs::perms::owner_read);
    EXPECT_EQ(DosDelete(host("locked.ro").c_str()), ERROR_ACCESS_DENIED) << "a read-only file stays";
    EXPECT_TRUE(fs::exists(linux("locked.ro")));
}

TEST_F(CopyTest, DirectoriesAreMadeAndRemoved)
{
    ASSERT_EQ(DosCreateDir(host("NewDir").c_str(), nullptr), NO_ERROR);
    EXPECT_TRUE(fs::is_directory(linux("NewDir")));
    // newdir names the directory just made, since case is ignored. The next call shows that
    // missing parents are not created along the way.
    EXPECT_EQ(DosCreateDir(host("newdir").c_str(), nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCreateDir(host("no\\dir").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
    writeFile(linux("NewDir/file"), "x");
    // The file inside serves three checks: a filled directory is not removed, DosDelete does not
    // take a directory, and DosDeleteDir does not take a file.
    EXPECT_EQ(DosDeleteDir(host("NEWDIR").c_str()), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(DosDelete(host("NEWDIR").c_str()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosDeleteDir(host("NewDir\\file").c_str()), ERROR_PATH_NOT_FOUND);
    // The working directory is changed by a Linux call and DosDeleteDir must still notice it. The
    // file is deleted first, so that being current is the only reason left to refuse.
    fs::current_path(linux("NewDir"));
    EXPECT_EQ(DosDelete(host("newdir\\FILE").c_str()), NO_ERROR);
    EXPECT_EQ(DosDeleteDir(host("NEWDIR").c_str()), ERROR_CURRENT_DIRECTORY);
    // Stepping out to the parent lifts the refusal, and the removal below can succeed.
    fs::current_path(dir());
    EXPECT_EQ(DosDeleteDir(host("NEWDIR").c_str()), NO_ERROR);
    EXPECT_FALSE(fs::exists(linux("NewDir")));
    EXPECT_EQ(DosDeleteDir("C:\\"), ERROR_ACCESS_DENIED);
}

TEST_F(CopyTest, ReplaceModuleLeavesOpenReadersTheOldContents)
{
    writeFile(linux("DKSETUP.DLL"), "old module");
    writeFile(linux("payload.dll"), "new module!");
    HFILE reader = 0;
    // This share mode makes DosCopy fail with a sharing violation in the test above.
    // DosReplaceModule has to succeed in spite of it.
    ASSERT_EQ(
        openFile(host("dksetup.dll"), &reader, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
        NO_ERROR);
    ASSERT_EQ(DosReplaceModule(host("DKSETUP.DLL").c_str(), host("payload.dll").c_str(), host("DKSETUP.000").c_str()),
        NO_ERROR);
    char buf[32];
    ULONG n = 0;
    // The first read comes after the replacement, so the old bytes can only come through the
    // handle that was already open.
    ASSERT_EQ(DosRead(reader, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(std::string(buf, n), "old module");
    EXPECT_EQ(readFile(linux("DKSETUP.DLL")), "new module!");
    EXPECT_EQ(readFile(linux("DKSETUP.000")), "old module");
    EXPECT_EQ(DosClose(reader), NO_ERROR);

    // A null backup name is accepted. The backup from the first call now acts as the new module,
    // which brings the old contents back.
    ASSERT_EQ(DosReplaceModule(host("DKSETUP.DLL").c_str(), host("DKSETUP.000").c_str(), nullptr), NO_ERROR);
    EXPECT_EQ(readFile(linux("DKSETUP.DLL")), "old module");
    EXPECT_EQ(DosReplaceModule(host("missing").c_str(), host("payload.dll").c_str(), nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosReplaceModule(host("DKSETUP.DLL").c_str(), host("missing").c_str(), nullptr), ERROR_FILE_NOT_FOUND);
}

} // namespace

namespace {

// A pid no process has: a child that has ended and been reaped.
pid_t gonePid()
{
    pid_t pid = ::fork();
    // _exit skips exit handlers and static destructors, so the child neither flushes copied output
    // buffers nor cleans up the prefix that the parent still uses.
    if (pid == 0)
        ::_exit(0);
    // Until it is waited for, the ended child stays a zombie and its pid still counts as taken.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

} // namespace

// A run killed half-way through a copy leaves its hidden temporary beside
// the target; the next copy into that directory removes it, and nothing
// that is not a gone process's temporary.
TEST_F(CopyTest, ACopyRemovesTheTemporariesThatAKilledRunLeftInItsDirectory)
{
    const std::string gone = std::to_string(gonePid());
    const std::string alive = std::to_string(::getpid());
    // Only names of the form .~hx, pid, dot, number, dot, eight hex digits are removed, and only
    // for a gone pid. The other rows each miss one condition: a live pid, no tail, a letter after
    // the pid, no pid, no leading .~, or another directory.
    const struct {
        const char* dir;
        std::string name;
        bool removed;
    } files[] = {
        { "Dst", ".~hx" + gone + ".0.0000beef", true },
        { "Dst", ".~hx" + gone + ".17.12345678", true },
        { "Dst", ".~hx" + alive + ".3.0000beef", false },
        { "Dst", ".~hx" + gone, false },
        { "Dst", ".~hx" + gone + "x.0.0000beef", false },
        { "Dst", ".~hxabc.0.0000beef", false },
        { "Dst", "hx" + gone + ".0.0000beef", false },
        { "Other", ".~hx" + gone + ".0.0000beef", false },
    };
    for (const auto& f : files)
        writeFile(linux(f.dir) / f.name, "left");
    writeFile(linux("Src/payload"), "payload");
    // Option 0 is enough because no target exists yet. The leftovers must be in place before this
    // call, as it does the cleaning.
    ASSERT_EQ(DosCopy(host("SRC\\PAYLOAD").c_str(), host("DST\\TARGET").c_str(), 0), NO_ERROR);
    EXPECT_EQ(readFile(linux("Dst/TARGET")), "payload");
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(linux(f.dir) / f.name), !f.removed) << f.dir << "/" << f.name;
}
