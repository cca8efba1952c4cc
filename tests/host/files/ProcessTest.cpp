// What one process's opens mean to another: share modes, a killed holder,
// a module replaced under a reader, and a copy killed half-way.
#include "FilesPrefix.h"
#include "tests/support/Process.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

using hx::test::Process;
using namespace std::chrono_literals;

// The files helper with its standard input and output on pipes: it takes
// commands line by line and answers each with a line.
std::unique_ptr<Process> startHelper(std::vector<std::string> args)
{
    args.insert(args.begin(), FILES_HELPER);
    return std::make_unique<Process>(hx::test::onPipes(std::move(args)));
}

class ProcessTest : public FilesTest {
public:
    using FilesTest::host;
    using FilesTest::linux;
    static std::string hex(ULONG value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%x", value);
        return text;
    }
    std::unique_ptr<Process> holdOpen(const std::string& path, ULONG mode)
    {
        auto child = startHelper({ "open", path, hex(mode) });
        EXPECT_TRUE(child->started());
        return child;
    }
};

TEST_F(ProcessTest, ShareModesHoldAcrossProcesses)
{
    writeFile(linux("shared.dat"), "contents");
    struct Case {
        ULONG helperMode;
        ULONG ourMode;
        APIRET rc;
    } const cases[] = {
        { OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE,
            ERROR_SHARING_VIOLATION },
        { OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, NO_ERROR },
        { OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE,
            ERROR_SHARING_VIOLATION },
        { OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREAD, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
            ERROR_SHARING_VIOLATION },
        { OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD, NO_ERROR },
        { OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, NO_ERROR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "helper 0x" << std::hex << c.helperMode << " ours 0x" << c.ourMode);
        auto helper = holdOpen(host("SHARED.DAT"), c.helperMode);
        ASSERT_EQ(helper->readLine(30s), "rc=0");
        HFILE hf = 0;
        APIRET rc = openFile(host("shared.dat"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, c.ourMode);
        EXPECT_EQ(rc, c.rc);
        if (rc == NO_ERROR) {
            EXPECT_EQ(DosClose(hf), NO_ERROR);
        }
        helper->write("exit\n");
        helper->wait(30s);
    }
    // And the other way round: ours holds, the helper is refused.
    HFILE hf = 0;
    ASSERT_EQ(
        openFile(host("shared.dat"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE),
        NO_ERROR);
    auto helper = holdOpen(host("shared.dat"), OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE);
    EXPECT_EQ(helper->readLine(30s), "rc=" + std::to_string(ERROR_SHARING_VIOLATION));
    helper->write("exit\n");
    helper->wait(30s);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

// Two processes open one file at the same moment in modes that conflict,
// again and again, each pair fresh (as two installers started together
// are). Counts the rounds in which both were refused and both let in.
struct RaceCount {
    int bothRefused = 0;
    int bothIn = 0;
};

RaceCount raceOpens(ProcessTest& test, ULONG first, ULONG second)
{
    RaceCount count;
    for (int round = 0; round < 30; ++round) {
        std::string const name = "contended" + std::to_string(round) + ".log";
        writeFile(test.linux(name), "log");
        std::vector<std::unique_ptr<Process>> racers;
        for (ULONG mode : { first, second }) {
            racers.push_back(startHelper({ "race", test.host(name), ProcessTest::hex(mode) }));
            EXPECT_TRUE(racers.back()->started());
        }
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long long const at = now.tv_sec * 1000000000LL + now.tv_nsec + 20000000; // 20 ms from now
        for (auto& racer : racers)
            racer->write("open " + std::to_string(at) + "\n");
        int in = 0;
        for (auto& racer : racers) {
            std::string const line = racer->readLine(30s);
            EXPECT_TRUE(line == "rc=0" || line == "rc=" + std::to_string(ERROR_SHARING_VIOLATION)) << line;
            in += line == "rc=0" ? 1 : 0;
        }
        count.bothRefused += in == 0 ? 1 : 0;
        count.bothIn += in == 2 ? 1 : 0;
        for (auto& racer : racers) {
            racer->write("exit\n");
            racer->wait(30s);
        }
    }
    return count;
}

// Each time exactly one of them gets it, never both, never neither.
TEST_F(ProcessTest, OfTwoExclusiveOpensAtOnceExactlyOneSucceeds)
{
    ULONG const mode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_WRITE_THROUGH;
    RaceCount const count = raceOpens(*this, mode, mode);
    EXPECT_EQ(count.bothRefused, 0) << "rounds of 30 in which both were refused";
    EXPECT_EQ(count.bothIn, 0) << "rounds of 30 in which both got the file";
}

// A plain reader, which takes its share in one lock, against a writer that
// denies reading, which takes two.
TEST_F(ProcessTest, OfAReaderAndAWriterDenyingReadsAtOnceExactlyOneSucceeds)
{
    RaceCount const count
        = raceOpens(*this, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD);
    EXPECT_EQ(count.bothRefused, 0) << "rounds of 30 in which both were refused";
    EXPECT_EQ(count.bothIn, 0) << "rounds of 30 in which both got the file";
}

TEST_F(ProcessTest, KilledHolderLeavesNoShareLockBehind)
{
    writeFile(linux("held.dat"), "x");
    auto helper = holdOpen(host("held.dat"), OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE);
    ASSERT_EQ(helper->readLine(30s), "rc=0");
    HFILE hf = 0;
    EXPECT_EQ(openFile(host("held.dat"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
        ERROR_SHARING_VIOLATION);
    helper->kill();
    helper->wait(30s);
    ASSERT_EQ(
        openFile(host("held.dat"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
        NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

// Where the share locks of a file lie: run/share/<dev>-<ino>.
fs::path lockFileOf(const fs::path& file)
{
    struct stat st { };
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
        static_cast<unsigned long long>(st.st_ino));
    return FilesPrefix::instance().root() / "run" / "share" / name;
}

// Whether this process has the file open: it keeps the lock files of files
// that it used, and of earlier tests' files whose inode a new file reuses.
bool openHere(const fs::path& file)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        if (fs::read_symlink(entry.path(), ec) == file)
            return true;
    }
    return false;
}

TEST_F(ProcessTest, CleanExitRemovesTheLockFilesNoOtherProcessUses)
{
    std::string name;
    fs::path lockFile;
    for (int i = 0; i < 100 && (lockFile.empty() || openHere(lockFile)); ++i) {
        name = "alone" + std::to_string(i) + ".dat";
        writeFile(linux(name), "x");
        lockFile = lockFileOf(linux(name));
    }
    ASSERT_FALSE(openHere(lockFile));
    auto helper = holdOpen(host(name), OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE);
    ASSERT_EQ(helper->readLine(30s), "rc=0");
    EXPECT_TRUE(fs::exists(lockFile));
    helper->write("exit\n");
    helper->wait(30s);
    EXPECT_FALSE(fs::exists(lockFile));
}

// A process that ends while another holds the file must leave the lock file
// (and so the other's share) in place for the processes that come later.
TEST_F(ProcessTest, CleanExitKeepsALockFileThatAnotherProcessUses)
{
    writeFile(linux("kept.dat"), "x");
    fs::path const lockFile = lockFileOf(linux("kept.dat"));
    HFILE hf = 0;
    ASSERT_EQ(openFile(host("kept.dat"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
        NO_ERROR);
    auto reader = holdOpen(host("kept.dat"), OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE);
    ASSERT_EQ(reader->readLine(30s), "rc=0");
    reader->write("exit\n");
    reader->wait(30s);
    EXPECT_TRUE(fs::exists(lockFile));
    auto writer = holdOpen(host("kept.dat"), OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE);
    EXPECT_EQ(writer->readLine(30s), "rc=" + std::to_string(ERROR_SHARING_VIOLATION));
    writer->write("exit\n");
    writer->wait(30s);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

// The process keeps the lock files of files no handle uses for a while;
// letting go of many of them must not drop the share of one still held.
TEST_F(ProcessTest, HeldShareOutlivesManyOtherOpens)
{
    writeFile(linux("held.dat"), "x");
    HFILE held = 0;
    ASSERT_EQ(
        openFile(host("held.dat"), &held, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
        NO_ERROR);
    for (int i = 0; i < 200; ++i) {
        std::string name = "other" + std::to_string(i);
        writeFile(linux(name), "o");
        HFILE hf = 0;
        ASSERT_EQ(
            openFile(host(name), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
            NO_ERROR);
        ASSERT_EQ(DosClose(hf), NO_ERROR);
    }
    auto writer = holdOpen(host("held.dat"), OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
    EXPECT_EQ(writer->readLine(30s), "rc=" + std::to_string(ERROR_SHARING_VIOLATION));
    writer->write("exit\n");
    writer->wait(30s);
    ASSERT_EQ(DosClose(held), NO_ERROR);
    writer = holdOpen(host("held.dat"), OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
    EXPECT_EQ(writer->readLine(30s), "rc=0");
    writer->write("exit\n");
    writer->wait(30s);
}

// A forked child shares the parent's lock descriptors: closing its copy of
// a handle must not take the parent's share away.
TEST_F(ProcessTest, ForkedChildClosingAHandleLeavesTheParentsShare)
{
    writeFile(linux("parent.dat"), "x");
    HFILE held = 0;
    ASSERT_EQ(
        openFile(host("parent.dat"), &held, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE),
        NO_ERROR);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            DosClose(held);
            ::_exit(0);
        },
        testing::ExitedWithCode(0), "");
    auto writer = holdOpen(host("parent.dat"), OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
    EXPECT_EQ(writer->readLine(30s), "rc=" + std::to_string(ERROR_SHARING_VIOLATION));
    writer->write("exit\n");
    writer->wait(30s);
    EXPECT_EQ(DosClose(held), NO_ERROR);
}

TEST_F(ProcessTest, ReplacedModuleKeepsItsOldBytesForARunningReader)
{
    writeFile(linux("HALVIX/DLL/DKSETUP.DLL"), "old module bytes");
    writeFile(linux("Source/DKSETUP.DLL"), "new module bytes, longer");
    auto reader = holdOpen(host("halvix\\dll\\dksetup.dll"), OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE);
    ASSERT_EQ(reader->readLine(30s), "rc=0");

    // The installer's test for a file in use: an exclusive open fails.
    HFILE hf = 0;
    EXPECT_EQ(openFile(host("HALVIX\\DLL\\DKSETUP.DLL"), &hf, OPEN_ACTION_OPEN_IF_EXISTS,
                  OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NOINHERIT),
        ERROR_SHARING_VIOLATION);
    ASSERT_EQ(DosReplaceModule(host("HALVIX\\DLL\\DKSETUP.DLL").c_str(), host("SOURCE\\DKSETUP.DLL").c_str(),
                  host("HALVIX\\DLL\\DKSETUP.000").c_str()),
        NO_ERROR);
    reader->write("read\n");
    EXPECT_EQ(reader->readLine(30s), "data=old module bytes");
    EXPECT_EQ(readFile(linux("HALVIX/DLL/DKSETUP.DLL")), "new module bytes, longer");
    EXPECT_EQ(readFile(linux("HALVIX/DLL/DKSETUP.000")), "old module bytes");
    reader->write("exit\n");
    reader->wait(30s);
}

TEST_F(ProcessTest, CopyKilledHalfWayLeavesNoHalfTarget)
{
    std::string big(64 << 20, 'p');
    writeFile(linux("big.src"), big);
    writeFile(linux("TARGET.BIN"), "previous");
    auto copier = startHelper({ "copy", host("big.src"), host("target.bin") });
    ASSERT_TRUE(copier->started());
    // Kill it once its temporary exists (or give up waiting: then the copy
    // may have finished, and the target must be whole either way).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sawTemporary = false;
    while (!sawTemporary && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(dir()))
            sawTemporary |= entry.path().filename().string().starts_with(".~hx");
        if (!sawTemporary)
            std::this_thread::yield();
    }
    RecordProperty("sawTemporary", sawTemporary ? "yes" : "no");
    copier->kill();
    copier->wait(30s);
    std::string target = readFile(linux("TARGET.BIN"));
    EXPECT_TRUE(target == "previous" || target == big) << "target of " << target.size() << " bytes";

    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(
        DosFindFirst(host("TARGET*").c_str(), &hdir, FILE_HIDDEN | FILE_SYSTEM, &buf, sizeof buf, &count, FIL_STANDARD),
        NO_ERROR);
    EXPECT_STREQ(buf.achName, "TARGET.BIN");
    count = 1;
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

} // namespace
