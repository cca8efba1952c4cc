// Server turns as a user meets them: each action at its priority, settings
// changes that restart the turn, the chord, and the serial mouse.
#include "VelmarHarness.h"
#include "input/DeviceMessages.h"
#include "tests/support/TracedPosts.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

struct Priority {
    unsigned thread = 0;
    unsigned cls = 0;
    int level = 0;
};

// Parses lines of the form "ms pid tid priority thread class level"; a number missing from a line
// stays 0.
std::vector<Priority> priorities(const VelmarHarness& h)
{
    std::vector<Priority> result;
    for (auto const& line : h.traceEvents("priority")) {
        std::istringstream in(line);
        std::string ms, pid, tid, event;
        Priority p;
        in >> ms >> pid >> tid >> event >> p.thread >> p.cls >> p.level;
        result.push_back(p);
    }
    return result;
}

// Looks through the whole trace, whatever the thread or time: true means the priority was set at
// some point, not that it holds now.
bool hasPriority(const VelmarHarness& h, unsigned cls, int level)
{
    for (auto const& p : priorities(h))
        if (p.cls == cls && p.level == level)
            return true;
    return false;
}

size_t countMatching(const std::vector<std::string>& lines, const std::string& text)
{
    size_t n = 0;
    for (auto const& line : lines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

// The device is opened once per turn.
size_t turns(const VelmarHarness& h)
{
    return countMatching(h.traceEvents("mouse"), "mouse open");
}

// Call this before the start, so that the first turn already runs with func. A later change also
// needs postSettingsChanged.
void setDriverSource(VelmarHarness& h, const std::string& func)
{
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Source", "A");
    h.setProfile("Velmar", "Func", func);
}

// Two processes end here: the "-q" command, and then the server, whose own exit code is the one
// checked. The checks do not abort, so a caller can go on to examine the trace of the finished
// server.
void stop(VelmarHarness& h, pid_t pid)
{
    h.runVelmar({ "-q" });
    Exit e = h.waitExit(pid, 15s);
    EXPECT_TRUE(e.exited) << h.outputOf(pid);
    EXPECT_EQ(e.code, 0);
}

} // namespace

// An action's letter as stored in Func, with the class and level expected in the trace. The letter
// also becomes the test's name suffix, so it must be unique and alphanumeric.
struct FuncCase {
    const char* func;
    unsigned cls;
    int level;
};

// Holds no state: each case makes its own harness and so its own trace, which hasPriority needs
// since it searches all of it.
class VelmarFunc : public ::testing::TestWithParam<FuncCase> { };

TEST_P(VelmarFunc, RunsItsActionAtItsPriority)
{
    FuncCase c = GetParam();
    VelmarHarness h;
    setDriverSource(h, c.func);
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(pid));
    EXPECT_TRUE(h.waitForTrace("priority", [&](auto const&) { return hasPriority(h, c.cls, c.level); }))
        << "Func " << c.func;
    stop(h, pid);
    // After the turn the thread went back to the regular class.
    EXPECT_TRUE(hasPriority(h, 2, 0));
}

// N and S are expected at class 3, level 0, M and V at class 2, level 10. The last argument names
// each case by its letter, as in Actions/VelmarFunc.RunsItsActionAtItsPriority/N.
INSTANTIATE_TEST_SUITE_P(Actions, VelmarFunc,
    ::testing::Values(FuncCase { "N", 3, 0 }, FuncCase { "S", 3, 0 }, FuncCase { "M", 2, 10 }, FuncCase { "V", 2, 10 }),
    [](auto const& test) { return std::string(test.param.func); });

TEST(VelmarTurns, SettingsChangeRestartsTheTurnWithTheNewAction)
{
    VelmarHarness h;
    setDriverSource(h, "S");
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(pid));
    // The change must meet a turn that is already under way, so wait until the device has been
    // opened once.
    ASSERT_TRUE(h.waitForTrace("mouse", [&](auto const&) { return turns(h) >= 1; }));
    // Class 2, level 10 is what action V will show. Its absence now means that the wait below can
    // only be met by something after this point.
    EXPECT_FALSE(hasPriority(h, 2, 10));

    h.setProfile("Velmar", "Func", "V");
    h.postSettingsChanged();
    EXPECT_TRUE(h.waitForTrace("priority", [&](auto const&) { return hasPriority(h, 2, 10); })) << h.outputOf(pid);
    // Opens add up over the server's life: one for the turn with S and at least one more for the
    // turn with V.
    EXPECT_GE(turns(h), 2u);
    stop(h, pid);
    // Read after the server has ended, so this also shows that its shutdown did not put the old S
    // back.
    EXPECT_EQ(h.profileValue("Velmar", "Func"), "V");
}

TEST(VelmarTurns, BothButtonsEndTheTurnAndTheNextBegins)
{
    VelmarHarness h;
    setDriverSource(h, "V");
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(pid));
    // The reader runs once it has handed the semaphore to the driver; a
    // chord before that would go to the device object's own first read.
    ASSERT_TRUE(
        h.waitForTrace("mouse", [&](auto const& lines) { return countMatching(lines, "mouse semaphore") >= 1; }));
    h.runHalvix({ "mouse", "chord" });
    // The first turn accounts for one open, so a second one means that a new turn began. The check
    // after it tells a restarted turn from a server that ended.
    EXPECT_TRUE(h.waitForTrace("mouse", [&](auto const&) { return turns(h) >= 2; })) << h.outputOf(pid);
    EXPECT_TRUE(h.alive(pid));
    stop(h, pid);
}

TEST(VelmarTurns, DeviceMotionReachesTheScrollingAction)
{
    VelmarHarness h;
    setDriverSource(h, "S");
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(pid));
    ASSERT_TRUE(h.waitForTrace("mouse", [&](auto const&) { return turns(h) >= 1; }));
    // Any posted motion counts, whatever its size: the feed has to repeat until one gets through,
    // as the driver drops the first.
    auto motionPosted = [&] { return !hx::test::tracedPosts(h.traceFile(), UM_DEVICE_MOTION).empty(); };
    EXPECT_TRUE(h.feedMotionUntil(0, -20, motionPosted));
    stop(h, pid);
}

TEST(VelmarTurns, SerialSourceWithoutMouseStopsTheServer)
{
    VelmarHarness h;
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Source", "S");
    h.setProfile("Velmar", "Func", "S");
    std::string output;
    // Run to its end rather than started and stopped, because without a mouse on the port the
    // server is expected to quit by itself.
    Exit e = h.runVelmar({ "-h" }, &output);
    ASSERT_TRUE(e.exited) << output;
    EXPECT_EQ(e.code, 0);
    EXPECT_NE(output.find("Not Secondmouse OK - Serial"), std::string::npos) << output;
    EXPECT_EQ(countMatching(h.traceEvents("beep"), "beep 1500 400"), 1u);
}

TEST(VelmarTurns, EmulatedSerialMouseDrivesTheAction)
{
    VelmarHarness h;
    // Has to be in system.ini before the start; this entry is what sets the case apart from the
    // one above, where the server gives up.
    h.addSystemIni("Devices", "COM1", "mouse");
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Source", "S");
    h.setProfile("Velmar", "Func", "S");
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForOutput(pid, "Velmar: Successfully Attached to COM1")) << h.outputOf(pid);
    auto motionPosted = [&] { return !hx::test::tracedPosts(h.traceFile(), UM_DEVICE_MOTION).empty(); };
    bool seen = false;
    // feedMotionUntil feeds the second device, not the serial port, so the moves are repeated
    // here, bounded by 100 tries instead of a time.
    for (int i = 0; i < 100 && !seen; ++i) {
        h.runHalvix({ "serial", "COM1", "move", "0", "-10" });
        seen = motionPosted();
    }
    EXPECT_TRUE(seen) << h.outputOf(pid);
    stop(h, pid);
}

TEST(VelmarTurns, EscOnTheMagnifierRestartsIt)
{
    VelmarHarness h;
    setDriverSource(h, "M");
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(pid));
    // The magnifier is made off the screen, 100 by 100.
    auto magnifiers = [&] {
        // Gathers one handle per matching winpos line, oldest first: ten characters from "0x",
        // that is the prefix and eight digits. The window is recognised only by its position and
        // size.
        std::vector<std::string> handles;
        for (auto const& line : h.traceEvents("winpos"))
            if (line.find(" -1000 -1000 100 100") != std::string::npos)
                handles.push_back(line.substr(line.find("0x"), 10));
        return handles;
    };
    ASSERT_TRUE(h.waitForTrace("winpos", [&](auto const&) { return magnifiers().size() == 1; }));
    // Kept both as the target for the focus command and to tell the next magnifier from this one.
    std::string first = magnifiers().front();

    // The magnifier is disabled, so it has the keyboard only when given it.
    ASSERT_EQ(h.runHalvix({ "desktop", "focus", first }).code, 0);
    ASSERT_EQ(h.runHalvix({ "desktop", "key", "esc" }).code, 0);
    EXPECT_TRUE(h.waitForTrace("winpos", [&](auto const&) { return magnifiers().size() == 2; })) << h.outputOf(pid);
    // Exactly two opens: Esc restarted the turn once, and did not set off a run of restarts.
    EXPECT_EQ(turns(h), 2u);
    // A different handle shows that a new window was made, not the old one placed there again.
    EXPECT_NE(magnifiers().back(), first);
    stop(h, pid);
}
