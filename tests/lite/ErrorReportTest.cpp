// The reporter's line, its hexadecimal form and the fatal end of the
// process with the call's return code.
#include "tests/lite/LiteTestPrefix.h"

#include "lite/ErrorReport.h"

#include <halvix/window.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <unistd.h>

namespace {

// Compares whole report lines on standard output and standard error, then checks how a fatal
// report ends the process. Each row of the first test pairs a callable with the line it must
// print; capture runs it and hands back both streams. A static initialiser makes the prefix, so it
// also exists in the child process that the death test starts afresh.
const bool prefixReady = litetest::install();

struct Captured {
    std::string out;
    std::string err;
};

template <typename F> Captured capture(F&& f)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

TEST(ErrorReport, OneLineOnBothStreams)
{
    ASSERT_TRUE(prefixReady);
    struct Row {
        const char* name;
        std::function<void()> report;
        std::string line;
    };
    // RC is printed in decimal and as 32 bits in hexadecimal, so -1 gives 0xffffffff.
    const std::vector<Row> rows = {
        { "negative code in two's complement", [] { reportError("Base OS Error", false, "DosSleep", -1, "X::y", -7); },
            "Error: Base OS Error in function DosSleep RC=-1/0xffffffff in procedure X::y Parm=-7\n" },
        { "application error", [] { reportAppError(false, "Attempt to ReInit Window", 0, "LiteWindow::windowInit"); },
            "Error: Application Error in function Attempt to ReInit Window RC=0/0x0 in procedure "
            "LiteWindow::windowInit Parm=0\n" },
        { "window-system error from the last error",
            [] {
                // reportWinError takes no code, so this failing post must come right before it to
                // set the last error, 4097 or 0x1001.
                WinPostMsg(0x0BADF00D, WM_USER, 0, 0);
                reportWinError(false, "WinPostMsg", "LiteWindow::postMsg", 4096);
            },
            "Error: Lumenar Error in function WinPostMsg RC=4097/0x1001 in procedure LiteWindow::postMsg Parm=4096\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Captured c = capture(row.report);
        EXPECT_EQ(c.err, row.line);
        EXPECT_EQ(c.out, row.line);
    }
    EXPECT_STREQ(errorCategoryText(ErrorWindowingSystem), "Windowing System Error");
    EXPECT_EQ(errorCategoryText(static_cast<ErrorCategory>(4)), nullptr);
}

TEST(ErrorReportDeathTest, FatalReportShowsTheBoxAndEndsWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Too long for the box but not for the two stream lines: the box's text stops after 52 + 1 +
    // 13 + 133 = 199 characters, before Parm. The child joins standard output to standard error
    // because the death test matches only the latter.
    std::string procedure(300, 'p');
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            ::dup2(2, 1);
            reportError("Base OS Error", true, "DosOpen", 110, procedure.c_str(), 3);
        },
        testing::ExitedWithCode(110),
        "Error: Base OS Error in function DosOpen RC=110/0x6e in procedure p+ Parm=3\n"
        "Error: Base OS Error in function DosOpen RC=110/0x6e in procedure p+ Parm=3\n"
        "\\[Fatal Error\\]\n"
        "Error: Base OS Error in function DosOpen RC=110/0x6e\nin procedure p{133}\n"
        "\\[Cancel\\]");
}

} // namespace
