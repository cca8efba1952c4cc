/*
 * Checks what the host reports and records for a program: system values, trace lines, beeps and
 * the command line. The tests share process-wide state, namely the prefix's system ini, the
 * environment and the list of recent beeps. A test that changes the trace variable calls
 * traceReset afterwards so that the tracer takes up the new setting, and does so again once the
 * variable is removed. The ini test likewise ends by restoring a plain file, because later checks
 * count on the default values.
 */
#include "host/kernel/ProcessInfo.h"

#include <halvix/host/Beeps.h>
#include "tests/support/TemporaryPrefix.h"
#include <halvix/host/Trace.h>
#include <halvix/kernel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

hx::test::TemporaryPrefix g_prefix;

TEST(SysInfo, ValuesComeFromSystemIni)
{
    // The ini text is placed under the [System] heading; the other fields are the values and the
    // warning expected from it.
    struct Case {
        const char* ini;
        ULONG boot;
        ULONG major;
        ULONG minor;
        ULONG revision;
        bool warns;
    };
    // Drives count from A as 1, so D gives 4, and a revision packs as major * 65536 + minor, so
    // 9.29 gives 589853. A value that cannot be read falls back to its default and warns.
    // 4294967316 is 2^32 + 20 and would pass for 20 if it wrapped; the minor 39 beside it would
    // then show up in place of 45. The last row is the upper limit, where 65535u keeps the product
    // unsigned.
    const Case cases[] = {
        { "", 3, 20, 45, 9 * 65536 + 29, false },
        { "BootDrive=D\nVersion=20.40\nRevision=9.28\n", 4, 20, 40, 9 * 65536 + 28, false },
        { "BootDrive=a:\nVersion=21.0\nRevision=10.0\n", 1, 21, 0, 10 * 65536, false },
        { "BootDrive=CD\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Version=twenty\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Revision=9.29.1\n", 3, 20, 45, 9 * 65536 + 29, true },
        // Numbers out of range neither wrap nor change sign.
        { "Version=4294967316.39\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Version=20.4294967297\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Version=-1.45\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Version=+20.40\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Revision=65536.0\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Revision=9.-29\n", 3, 20, 45, 9 * 65536 + 29, true },
        { "Version=65535.65535\nRevision=65535.0\n", 3, 65535, 65535, 65535u * 65536, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        hx::test::TemporaryPrefix::writeSystemIni(std::string("[System]\n") + c.ini);
        ULONG values[QSV_MAX] = {};
        ::testing::internal::CaptureStderr();
        // Indexes start at 1, hence the - 1 when the array is read below. The call must also pick
        // up the file just rewritten, since all rows run in one process.
        ASSERT_EQ(DosQuerySysInfo(1, QSV_MAX, values, sizeof values), NO_ERROR);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(values[QSV_BOOT_DRIVE - 1], c.boot);
        EXPECT_EQ(values[QSV_VERSION_MAJOR - 1], c.major);
        EXPECT_EQ(values[QSV_VERSION_MINOR - 1], c.minor);
        EXPECT_EQ(values[QSV_VERSION_REVISION - 1], c.revision);
        // Counting newlines demands exactly one warning line for a bad value and complete silence
        // for a good one.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.warns ? 1 : 0) << err;
    }
    // The next test expects boot drive 3, which the last row's text or an empty section gives but
    // a leftover drive setting would not.
    hx::test::TemporaryPrefix::writeSystemIni("[System]\n");
}

TEST(SysInfo, OneValueAtATimeAndBadRanges)
{
    ULONG value = 0;
    EXPECT_EQ(DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &value, sizeof value), NO_ERROR);
    EXPECT_EQ(value, 3u);
    ULONG before = 0;
    ULONG after = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &before, sizeof before), NO_ERROR);
    ASSERT_EQ(DosSleep(20), NO_ERROR);
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &after, sizeof after), NO_ERROR);
    // Unsigned subtraction keeps the difference right even if the counter wraps between the reads.
    EXPECT_GE(after - before, 20u);

    ULONG two[2];
    // Items 11 to 12 need room for two values, but the size passed covers one. The calls after it
    // try an index below 1, a reversed range, an end past QSV_MAX and a null buffer.
    EXPECT_EQ(DosQuerySysInfo(11, 12, two, sizeof(ULONG)), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQuerySysInfo(0, 1, two, sizeof two), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(12, 11, two, sizeof two), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(QSV_MAX, QSV_MAX + 1, two, sizeof two), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(1, 1, nullptr, 4), ERROR_INVALID_PARAMETER);
}

// A file that cannot be opened reads as an empty string, so a missing trace fails the caller's
// match instead of stopping here.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Trace, PriorityChangesAreTraced)
{
    auto tracePath = g_prefix.root() / "priority.log";
    setenv("HALVIX_TRACE", tracePath.c_str(), 1);
    hx::traceReset();
    ASSERT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 7, 0), NO_ERROR);
    ASSERT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0), NO_ERROR);
    unsetenv("HALVIX_TRACE");
    hx::traceReset();
    std::string trace = readFile(tracePath);
    // Both lines must be adjacent and in call order; their last numbers are the deltas passed, 7
    // and then 0.
    EXPECT_TRUE(std::regex_search(trace, std::regex(" 1 priority 1 2 7\n[0-9]+ [0-9]+ 1 priority 1 2 0\n"))) << trace;
}

TEST(Trace, ALinkPlantedAsTheTraceFileIsNotFollowed)
{
    auto victim = g_prefix.root() / "victim.txt";
    auto link = g_prefix.root() / "planted.log";
    std::ofstream(victim) << "untouched\n";
    std::filesystem::create_symlink(victim, link);
    setenv("HALVIX_TRACE", link.c_str(), 1);
    ::testing::internal::CaptureStderr();
    hx::traceReset();
    EXPECT_FALSE(hx::traceEnabled());
    // The beep gives the tracer something to write, so the victim's unchanged text proves the link
    // was not written through. It succeeds even though tracing was refused.
    EXPECT_EQ(DosBeep(500, 10), NO_ERROR);
    std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("HALVIX_TRACE");
    hx::traceReset();
    EXPECT_EQ(readFile(victim), "untouched\n");
    EXPECT_NE(err.find(link.string() + " is a symbolic link"), std::string::npos) << err;
    // One line in total: the refusal is reported once, not again for the beep.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(Beep, IsRecordedAndTraced)
{
    auto tracePath = g_prefix.root() / "trace.log";
    setenv("HALVIX_TRACE", tracePath.c_str(), 1);
    hx::traceReset();
    // The beep list belongs to the whole process and could still hold the 500, 10 beep of an
    // earlier test.
    hx::clearBeeps();
    EXPECT_EQ(DosBeep(500, 100), NO_ERROR);
    EXPECT_EQ(DosBeep(1500, 400), NO_ERROR);
    // A refused frequency leaves no entry, so the list below holds just the two good beeps.
    EXPECT_EQ(DosBeep(10, 400), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(hx::recentBeeps(), (std::vector<hx::Beep> { { 500, 100 }, { 1500, 400 } }));
    hx::clearBeeps();
    EXPECT_TRUE(hx::recentBeeps().empty());

    std::string trace = readFile(tracePath);
    // The second field of a trace line is the process id, checked exactly on the first line and as
    // digits on the second.
    std::regex line("(^|\n)[0-9]+ " + std::to_string(getpid()) + " 1 beep 500 100\n[0-9]+ [0-9]+ 1 beep 1500 400\n");
    EXPECT_TRUE(std::regex_search(trace, line)) << trace;
    unsetenv("HALVIX_TRACE");
    hx::traceReset();
    EXPECT_FALSE(hx::traceEnabled());
}

TEST(Beep, TakesItsDurationUnlessTheDelayIsOff)
{
    setenv("HALVIX_BEEP_DELAY", "1", 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosBeep(440, 60), NO_ERROR);
    // Only a lower bound is checked, as a busy machine may take longer; the steady clock ignores
    // changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    setenv("HALVIX_BEEP_DELAY", "0", 1);
}

TEST(ProcessInfo, TheCommandLineTakesTheHostForm)
{
    using namespace std::string_literals;
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // The form is the program name, a NUL, the arguments joined by blanks, and a final NUL; the s
    // suffix keeps those NULs in the string. Quotes go around the blank or tab alone, so "with
    // blank" becomes with" "blank. An argument that already has quotes passes unchanged, and an
    // empty one becomes a pair of quotes.
    const Case cases[] = {
        { { "pelvor" }, "pelvor\0\0"s },
        { { "/opt/pelvor", "/x", "/a:d" }, "/opt/pelvor\0/x /a:d\0"s },
        { { "velmar", "-h", "with blank", "tab\there" }, "velmar\0-h with\" \"blank tab\"\t\"here\0"s },
        { { "pelvor", "/r:D:\\my files\\a.rsp" }, "pelvor\0/r:D:\\my\" \"files\\a.rsp\0"s },
        { { "pelvor", "/r:\"D:\\my files\\a.rsp\"" }, "pelvor\0/r:\"D:\\my files\\a.rsp\"\0"s },
        { { "velmar", "" }, "velmar\0\"\"\0"s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        EXPECT_EQ(hx::ProcessInfo::hostCommandLine(c.args), c.expected);
    }
}

} // namespace
