// "halvix status" as a user or a service manager meets it: whether a server
// runs in the prefix (exit 0) or not (exit 3), whose it is, what it reads
// from the settings, whether the second device is open; "--wait" for a
// server that is starting. And "halvix mouse status" after a server was
// killed with the driver's semaphore in hand.
#include "VelmarHarness.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

constexpr int Running = 0;
constexpr int NotRunning = 3;

struct Status {
    int code = -1;
    std::string out;
};

Status status(VelmarHarness& h, const std::vector<std::string>& args = {})
{
    std::vector<std::string> command { "status" };
    command.insert(command.end(), args.begin(), args.end());
    Status s;
    Exit e = h.runHalvix(command, &s.out);
    EXPECT_TRUE(e.exited);
    s.code = e.code;
    return s;
}

bool has(const std::string& text, const std::string& pattern)
{
    return std::regex_search(text, std::regex(pattern));
}

} // namespace

// What velmar reads is what the settings code makes of the stored text: a
// mistyped value is shown as the letter velmar takes, beside what is stored.
TEST(VelmarStatus, WithoutAServerItSaysSoAndShowsTheSettingsAsVelmarReadsThem)
{
    VelmarHarness h;
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Func", "Q");
    h.setProfile("Velmar", "Source", "B");
    Status s = status(h);
    EXPECT_EQ(s.code, NotRunning) << s.out;
    EXPECT_TRUE(has(s.out, "^velmar +not running\n")) << s.out;
    EXPECT_TRUE(has(s.out, "\ndisplay +embedded\n")) << s.out;
    EXPECT_TRUE(has(s.out, "\nFunc +N \\(stored as \"Q\"\\): ")) << s.out;
    EXPECT_TRUE(has(s.out, "\nSource +B: the driver's second device")) << s.out;
    EXPECT_TRUE(has(s.out, "\nsecond device +none \\(Func N\\)\n")) << s.out;

    h.setProfile("Velmar", "Func", "M");
    s = status(h);
    EXPECT_TRUE(has(s.out, "\nFunc +M: the magnifier\n")) << s.out;
    EXPECT_TRUE(has(s.out, "\nsecond device +MOUSE\\$, \\[Devices\\] SecondPointer=feed, not open\n")) << s.out;
    EXPECT_FALSE(h.profileKeys("Velmar").size() > 3) << "looking wrote the first run's defaults";
}

TEST(VelmarStatus, ArgumentsItDoesNotTakeAreUsageErrors)
{
    VelmarHarness h;
    const std::string needsSeconds = "--wait takes a number of seconds";
    const std::pair<std::vector<std::string>, std::string> cases[] = { { { "--wait" }, needsSeconds },
        { { "--wait", "soon" }, needsSeconds }, { { "--wait", "-1" }, needsSeconds },
        { { "--wait", "4000" }, needsSeconds }, { { "extra" }, "unexpected 'extra'" } };
    for (const auto& [args, why] : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Status s = status(h, args);
        EXPECT_EQ(s.code, 2) << s.out;
        EXPECT_TRUE(has(s.out, "usage: halvix status")) << s.out;
        EXPECT_NE(s.out.find(why), std::string::npos) << s.out;
    }
}

// A wait that no server ends lasts the time given, then says what it saw.
TEST(VelmarStatus, AWaitForNoServerEndsWithNotRunning)
{
    VelmarHarness h;
    auto const started = std::chrono::steady_clock::now();
    Status s = status(h, { "--wait", "0.4" });
    EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);
    EXPECT_EQ(s.code, NotRunning) << s.out;
}

TEST(VelmarStatus, AStartingServerIsWaitedForAndAKilledOneIsNotTakenForRunning)
{
    VelmarHarness h;
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Source", "A");
    h.setProfile("Velmar", "Func", "S");
    pid_t pid = h.start({ "-h" });
    ASSERT_GT(pid, 0);
    // Asked at once: the server has not made its control window yet.
    Status s = status(h, { "--wait", "20" });
    ASSERT_EQ(s.code, Running) << s.out << h.outputOf(pid);
    EXPECT_TRUE(has(s.out, "^velmar +running, process " + std::to_string(pid) + "\n")) << s.out;
    EXPECT_TRUE(has(s.out, "\nFunc +S: scrolling")) << s.out;
    // The device is opened by the server thread, after the control window.
    EXPECT_TRUE(hx::test::eventually([&] { return has(status(h).out, "\nsecond device .*, open\n"); }, 15s, 50ms))
        << status(h).out;
    std::string mouse;
    h.runHalvix({ "mouse", "status" }, &mouse);
    EXPECT_TRUE(has(mouse, "\nsemaphore +0x[0-9a-f]+ \\(process " + std::to_string(pid) + "\\)\n")) << mouse;

    ::kill(pid, SIGKILL);
    EXPECT_TRUE(h.waitExit(pid, 10s).exited);
    s = status(h);
    EXPECT_EQ(s.code, NotRunning) << s.out;
    EXPECT_TRUE(has(s.out, "^velmar +not running\n")) << s.out;
    EXPECT_TRUE(has(s.out, "\nsecond device .*, not open\n")) << s.out;
    h.runHalvix({ "mouse", "status" }, &mouse);
    EXPECT_TRUE(
        has(mouse, "\nsemaphore +\\(none; 0x[0-9a-f]+ of process " + std::to_string(pid) + ", which has ended\\)\n"))
        << mouse;
}

// The block a report looks at is the running server's, not what an ended
// one left behind.
TEST(VelmarStatus, AServerStartedAfterAnotherIsTheOneShown)
{
    VelmarHarness h;
    pid_t first = h.start({ "-h" });
    ASSERT_EQ(status(h, { "--wait", "20" }).code, Running) << h.outputOf(first);
    EXPECT_EQ(h.runVelmar({ "-q" }).code, 0);
    ASSERT_TRUE(h.waitExit(first, 15s).exited);
    pid_t second = h.start({ "-h" });
    Status s = status(h, { "--wait", "20" });
    EXPECT_EQ(s.code, Running) << s.out << h.outputOf(second);
    EXPECT_TRUE(has(s.out, "process " + std::to_string(second) + "\n")) << s.out;
    EXPECT_EQ(h.runVelmar({ "-q" }).code, 0);
    Exit e = h.waitExit(second, 15s);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0) << h.outputOf(second);
}
