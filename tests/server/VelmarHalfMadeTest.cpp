// Servers that are not all there: one held between its instance check and
// its recorded control window (the pause point "velmar-instance"), where a
// second start or a quit meets it, and one stopped with SIGSTOP.
#include "VelmarHarness.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

// The process stands stopped (state T of /proc/PID/stat).
bool stopped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T';
}

bool waitUntilStopped(pid_t pid)
{
    return hx::test::eventually([&] { return stopped(pid); }, 15s, 2ms);
}

bool hasBanner(const VelmarHarness& h, pid_t pid)
{
    return h.outputOf(pid).find(VelmarHarness::Banner) != std::string::npos;
}

} // namespace

// The second of two starts at once finds the first complete and leaves it
// the one server, which a quit then stops.
TEST(VelmarHalfMade, ASecondStartWaitsUntilTheFirstHasRecordedItsControlWindow)
{
    VelmarHarness h;
    pid_t first = h.startStoppable({ "-h" }, { "HALVIX_PAUSE_AT=velmar-instance" });
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitUntilStopped(first)) << "the first start reaches its pause point: " << h.outputOf(first);
    pid_t second = h.start({ "-h" });
    ASSERT_GT(second, 0);
    // It waits for the instance lock, or, with nothing in its way, makes a
    // server of its own.
    bool waitsOrRuns = hx::test::eventually(
        [&] {
            std::vector<std::string> waits = h.traceEvents("lock");
            return hasBanner(h, second) || std::any_of(waits.begin(), waits.end(), [](const std::string& l) {
                return l.find("wait velmar-instance") != std::string::npos;
            });
        },
        15s, 5ms);
    ASSERT_TRUE(waitsOrRuns) << h.outputOf(second);
    ASSERT_EQ(::kill(first, SIGCONT), 0);
    EXPECT_TRUE(h.waitForBanner(first)) << h.outputOf(first);
    Exit e = h.waitExit(second, 20s);
    EXPECT_TRUE(e.exited) << "a second server runs beside the first: " << h.outputOf(second);
    EXPECT_EQ(e.code, 0);
    EXPECT_FALSE(hasBanner(h, second)) << h.outputOf(second);

    Exit quit = h.runVelmar({ "-q" });
    EXPECT_TRUE(quit.exited);
    Exit server = h.waitExit(first, 15s);
    EXPECT_TRUE(server.exited) << "the quit did not reach the server: " << h.outputOf(first);
    EXPECT_EQ(server.code, 0);
}

// A starting server has no control window yet to post to; a "-q" meanwhile
// waits for the start and must still reach it. With no server at all "-q"
// does not wait.
TEST(VelmarHalfMade, AQuitDuringTheServersStartIsNotLost)
{
    VelmarHarness h;
    Exit alone = h.runVelmar({ "-q" });
    EXPECT_TRUE(alone.exited);
    EXPECT_EQ(alone.code, 0);

    pid_t pid = h.startStoppable({ "-h" }, { "HALVIX_PAUSE_AT=velmar-instance" });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntilStopped(pid)) << "the start reaches its pause point: " << h.outputOf(pid);
    pid_t quit = h.start({ "-q" });
    ASSERT_GT(quit, 0);
    bool waits = h.waitForTrace(
        "lock",
        [](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(),
                [](const std::string& l) { return l.find("wait velmar-start") != std::string::npos; });
        },
        20s);
    ASSERT_TRUE(waits) << "the quit waits for the start: " << h.outputOf(quit);
    EXPECT_FALSE(hasBanner(h, pid)) << "still starting when the quit comes";
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    Exit e = h.waitExit(quit, 20s);
    EXPECT_TRUE(e.exited) << h.outputOf(quit);
    EXPECT_EQ(e.code, 0);
    Exit server = h.waitExit(pid, 30s);
    EXPECT_TRUE(server.exited) << "the quit was lost: " << h.outputOf(pid);
    EXPECT_EQ(server.code, 0);
}

// A start held up beyond the stops' wait may still come up and save its
// own values: a quit and a reset that gave up on it say so, and the reset
// resets nothing. Both wait at once, so the case costs one wait.
TEST(VelmarHalfMade, AStartThatOutlastsTheWaitIsNamedByTheQuitAndTheReset)
{
    VelmarHarness h;
    h.setProfile("Velmar", "ScrollSens", "7"); // not the default, 100
    pid_t pid = h.startStoppable({ "-h" }, { "HALVIX_PAUSE_AT=velmar-instance" });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntilStopped(pid)) << "the start reaches its pause point: " << h.outputOf(pid);
    pid_t quit = h.start({ "-q" });
    pid_t reset = h.start({ "-i" });
    ASSERT_GT(quit, 0);
    ASSERT_GT(reset, 0);
    struct Row {
        const char* option;
        pid_t pid;
        const char* said;
    };
    for (const Row& row : { Row { "-q", quit, "velmar: a server has been starting for 15 s and has not been stopped" },
             Row { "-i", reset, "velmar: a server has been starting for 15 s; the settings were not reset" } }) {
        SCOPED_TRACE(row.option);
        Exit e = h.waitExit(row.pid, 40s);
        ASSERT_TRUE(e.exited) << h.outputOf(row.pid);
        EXPECT_EQ(e.code, 0);
        EXPECT_NE(h.outputOf(row.pid).find(row.said), std::string::npos) << h.outputOf(row.pid);
    }
    EXPECT_EQ(h.profileValue("Velmar", "ScrollSens"), "7") << "the settings were reset";
    EXPECT_TRUE(stopped(pid));

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(h.waitForBanner(pid)) << h.outputOf(pid);
    h.runVelmar({ "-q" });
    Exit server = h.waitExit(pid, 15s);
    EXPECT_TRUE(server.exited) << h.outputOf(pid);
}

// A stopped server is running, not absent: a quit keeps trying for its
// 10 s and then says so; a reset says so too and resets nothing, since the
// server would still save its own values once it runs on.
TEST(VelmarHalfMade, AQuitOrAResetOfAStoppedServerSaysItIsNotAnsweringAndChangesNothing)
{
    VelmarHarness h;
    h.setProfile("Velmar", "ScrollSens", "7"); // not the default, 100
    pid_t pid = h.startStoppable({ "-h" });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(h.waitForBanner(pid)) << h.outputOf(pid);
    std::string const before = h.profileValue("Velmar", "ScrollSens");
    ASSERT_EQ(before, "7");
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(waitUntilStopped(pid));
    const std::string notAnswering
        = "velmar: the server (process " + std::to_string(pid) + ") is not answering and has not been stopped";
    for (const char* option : { "-q", "-i" }) {
        SCOPED_TRACE(option);
        std::string output;
        Exit e = h.runVelmar({ option }, &output);
        ASSERT_TRUE(e.exited) << output;
        EXPECT_EQ(e.code, 0);
        EXPECT_NE(output.find(notAnswering), std::string::npos) << output;
        EXPECT_EQ(h.profileValue("Velmar", "ScrollSens"), before) << "the settings were reset";
        EXPECT_TRUE(stopped(pid));
    }
    // The second start finds it running too.
    std::string output;
    Exit second = h.runVelmar({ "-h" }, &output);
    EXPECT_TRUE(second.exited) << output;
    EXPECT_EQ(output.find(VelmarHarness::Banner), std::string::npos) << output;

    // Let go, it ends with the stops that waited for it, or with this one.
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    h.runVelmar({ "-q" });
    Exit server = h.waitExit(pid, 15s);
    EXPECT_TRUE(server.exited) << h.outputOf(pid);
    EXPECT_EQ(server.code, 0);
}
