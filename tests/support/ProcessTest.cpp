// The process helper every test that starts a program relies on: what the
// child sees (environment, directory, input, descriptors) and what the test
// gets back (output, status), with every wait bounded.
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hx::test::ProcessOptions;
using hx::test::StdErr;
using hx::test::StdIn;
using hx::test::StdOut;
using namespace std::chrono_literals;

ProcessOptions shell(const std::string& script)
{
    ProcessOptions options;
    options.args = { "/bin/sh", "-c", script };
    return options;
}

struct EnvironmentCase {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> unset;
    // The child's HX_PROCESS_ variables, sorted, one per line.
    const char* seen;
};

TEST(Process, TheChildSeesTheEnvironmentItIsGiven)
{
    ::setenv("HX_PROCESS_A", "inherited-a", 1);
    ::setenv("HX_PROCESS_B", "inherited-b", 1);
    const EnvironmentCase cases[] = {
        { "inherited as is", {}, {}, "HX_PROCESS_A=inherited-a\nHX_PROCESS_B=inherited-b\n" },
        { "one replaced, once", { "HX_PROCESS_A=mine" }, {}, "HX_PROCESS_A=mine\nHX_PROCESS_B=inherited-b\n" },
        { "one added", { "HX_PROCESS_C=new" }, {},
            "HX_PROCESS_A=inherited-a\nHX_PROCESS_B=inherited-b\nHX_PROCESS_C=new\n" },
        { "one removed", {}, { "HX_PROCESS_B" }, "HX_PROCESS_A=inherited-a\n" },
        { "a stem removed", {}, { "HX_PROCESS_*" }, "" },
        { "given twice, the later one", { "HX_PROCESS_C=first", "HX_PROCESS_C=second" }, {},
            "HX_PROCESS_A=inherited-a\nHX_PROCESS_B=inherited-b\nHX_PROCESS_C=second\n" },
        { "removed, then given", { "HX_PROCESS_B=again" }, { "HX_PROCESS_*" }, "HX_PROCESS_B=again\n" },
        { "a shorter name is not the name", {}, { "HX_PROCESS_" },
            "HX_PROCESS_A=inherited-a\nHX_PROCESS_B=inherited-b\n" },
    };
    for (const EnvironmentCase& c : cases) {
        // env itself, not a shell, which would merge a name given twice.
        ProcessOptions options;
        options.args = { "env" };
        options.env = c.env;
        options.unset = c.unset;
        hx::test::ProcessResult r = hx::test::runProcess(options, 20s);
        std::vector<std::string> mine;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("HX_PROCESS_", 0) == 0)
                mine.push_back(line + "\n");
        std::sort(mine.begin(), mine.end());
        std::string seen;
        for (const std::string& line : mine)
            seen += line;
        EXPECT_EQ(seen, c.seen) << c.what;
    }
    ::unsetenv("HX_PROCESS_A");
    ::unsetenv("HX_PROCESS_B");
}

TEST(Process, RunsInItsDirectoryOnItsInputAndReportsItsEnd)
{
    hx::test::TemporaryDirectory dir("hx-process-test");
    ProcessOptions options = shell("pwd; cat; echo complaint >&2; exit 3");
    options.cwd = dir.path();
    options.stdinFrom = StdIn::Text;
    options.input = "line one\nline two";
    hx::test::ProcessResult r = hx::test::runProcess(options, 20s);
    EXPECT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 3);
    EXPECT_EQ(r.status.signal, 0);
    EXPECT_EQ(r.out, dir.path().string() + "\nline one\nline two");
    EXPECT_EQ(r.err, "complaint\n");

    options = shell("echo out; echo err >&2; echo out2");
    options.stderrTo = StdErr::ToStdOut;
    r = hx::test::runProcess(options, 20s);
    EXPECT_EQ(r.out, "out\nerr\nout2\n");
    EXPECT_EQ(r.err, "");

    // Standard input is /dev/null unless asked: a reader ends at once.
    r = hx::test::runProcess(shell("cat; echo end"), 20s);
    EXPECT_EQ(r.out, "end\n");
}

TEST(Process, AProgramThatCannotStartSaysWhy)
{
    for (const char* program : { "/nonexistent/program", "hx-no-such-program-on-the-path" }) {
        ProcessOptions options;
        options.args = { program };
        hx::test::Process child(options);
        EXPECT_FALSE(child.started()) << program;
        EXPECT_NE(child.error().find(program), std::string::npos) << child.error();
        EXPECT_FALSE(child.wait(0ms).exited);
    }
    // A name without a slash is looked up on PATH.
    ProcessOptions options;
    options.args = { "sh", "-c", "exit 4" };
    EXPECT_EQ(hx::test::runProcess(options, 20s).status.code, 4);
}

TEST(Process, AChildStillRunningAtTheLimitIsKilledAndGone)
{
    hx::test::Process child(shell("exec sleep 60"));
    ASSERT_TRUE(child.started()) << child.error();
    pid_t pid = child.pid();
    EXPECT_FALSE(child.wait(50ms).exited);
    EXPECT_TRUE(child.running());
    hx::test::ExitStatus status = child.kill();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_FALSE(child.running());
    // Reaped: no such process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    hx::test::ProcessResult r = hx::test::runProcess(shell("echo before; exec sleep 60"), 300ms);
    EXPECT_FALSE(r.status.exited);
    EXPECT_EQ(r.out, "before\n");
}

// A test that reaped the child itself must not have the helper signal the
// pid later: by then it may be another process's.
TEST(Process, AChildReapedElsewhereCountsAsEnded)
{
    hx::test::Process child(shell("exit 5"));
    ASSERT_TRUE(child.started());
    int raw = 0;
    ASSERT_EQ(::waitpid(child.pid(), &raw, 0), child.pid());
    hx::test::ExitStatus status = child.wait(20s);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, -1) << "its status went to the other waiter";
    EXPECT_FALSE(child.running());
}

TEST(Process, StopTermsFirstAndKillsWhatIgnoresIt)
{
    hx::test::Process polite(shell("exec sleep 60"));
    ASSERT_TRUE(polite.started());
    EXPECT_EQ(polite.stop().signal, SIGTERM);

    // An ignored disposition survives exec, so sleep itself ignores SIGTERM.
    ProcessOptions options = shell("trap '' TERM; echo ignoring; exec sleep 60");
    options.stdoutTo = StdOut::Pipe;
    hx::test::Process stubborn(options);
    ASSERT_EQ(stubborn.readLine(20s), "ignoring");
    EXPECT_EQ(stubborn.stop(100ms).signal, SIGKILL);
}

TEST(Process, ATestTalksToItsChildLineByLine)
{
    ProcessOptions options = hx::test::onPipes(
        { "/bin/sh", "-c", "read first; echo \"got $first\"; read second; echo \"then $second\"; printf unfinished" });
    hx::test::Process child(options);
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.write("one\n"));
    EXPECT_EQ(child.readLine(20s), "got one");
    EXPECT_TRUE(child.write("two\n"));
    child.closeInput();
    EXPECT_EQ(child.readLine(20s), "then two");
    EXPECT_EQ(child.readAll(20s), "unfinished");
    EXPECT_EQ(child.readLine(20s), "");
    EXPECT_EQ(child.wait(20s).code, 0);
    // Writing to a child that has gone fails instead of killing the test.
    EXPECT_FALSE(child.write("late\n"));
}

TEST(Process, TheChildKeepsOnlyTheDescriptorsItIsGiven)
{
    int kept[2];
    int other[2];
    ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(other, O_CLOEXEC), 0);
    ProcessOptions options = shell("echo kept >&" + std::to_string(kept[1]) + "; echo other >&"
        + std::to_string(other[1]) + " || echo other-closed");
    options.keepFds = { kept[1] };
    hx::test::ProcessResult r = hx::test::runProcess(options, 20s);
    ::close(kept[1]);
    ::close(other[1]);
    char buffer[16] = {};
    EXPECT_EQ(::read(kept[0], buffer, sizeof buffer - 1), 5);
    EXPECT_STREQ(buffer, "kept\n");
    EXPECT_EQ(::read(other[0], buffer, sizeof buffer), 0);
    EXPECT_EQ(r.out, "other-closed\n");
    ::close(kept[0]);
    ::close(other[0]);
}

TEST(Process, UnderADescriptorLimitTheChildHasOnlyTheStandardThree)
{
    // Not close-on-exec: what a test may have been given from outside.
    int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 3);
    // The shell's descriptors, listed by a child of its own while the shell
    // only waits for it: in a pipeline the shell would hold the pipes' ends
    // for a moment, and the listing might show them.
    ProcessOptions options = shell("ulimit -n; ls /proc/$$/fd");
    options.descriptorLimit = 16;
    hx::test::ProcessResult r = hx::test::runProcess(options, 20s);
    ::close(inherited);
    EXPECT_EQ(r.out, "16\n0\n1\n2\n");
}

TEST(Process, OnATerminalTheChildHasItAsItsControllingOne)
{
    ProcessOptions options = shell("[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo all-on-terminal; "
                                   "read typed </dev/tty; echo \"typed $typed\"");
    options.onTerminal = true;
    hx::test::Process child(options);
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_GE(child.terminal(), 0);
    EXPECT_EQ(child.readLine(20s), "all-on-terminal\r");
    EXPECT_TRUE(child.write("abc\n"));
    // The terminal echoes what was typed before the child answers.
    EXPECT_EQ(child.readLine(20s), "abc\r");
    EXPECT_EQ(child.readLine(20s), "typed abc\r");
    EXPECT_EQ(child.wait(20s).code, 0);
}

TEST(Process, RunsAsTheUserItIsGiven)
{
    constexpr uid_t Nobody = 65534;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a program as another user";
    ProcessOptions options;
    options.args = { "id", "-u" };
    options.user = Nobody;
    EXPECT_EQ(hx::test::runProcess(options, 20s).out, "65534\n");
    options.args = { "id", "-G" };
    EXPECT_EQ(hx::test::runProcess(options, 20s).out, "65534\n") << "its own group only";
}

} // namespace
