// A gesture on the second device after the hand rested: its start must not
// be lost to the reader's slow mode, and a stop during the reader's run of
// back-to-back reads must end the reader well inside the server's second.
#include "VelmarHarness.h"
#include "input/DeviceMessages.h"
#include "tests/support/TracedPosts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

struct Motion {
    long ms = 0; // velmar's trace clock
    int dx = 0;
};

// UM_DEVICE_MOTION posted to the action window, in order.
std::vector<Motion> motions(const VelmarHarness& h)
{
    std::vector<Motion> out;
    for (const hx::test::TracedPost& post : hx::test::tracedPosts(h.traceFile(), UM_DEVICE_MOTION)) {
        Motion m;
        m.ms = post.ms;
        m.dx = post.mp1Low();
        out.push_back(m);
    }
    return out;
}

int motionSince(const VelmarHarness& h, std::size_t first)
{
    auto all = motions(h);
    int sum = 0;
    for (std::size_t i = first; i < all.size(); ++i)
        sum += all[i].dx;
    return sum;
}

void startScrolling(VelmarHarness& h, pid_t* pid)
{
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Source", "A");
    h.setProfile("Velmar", "Func", "S");
    *pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(*pid));
    ASSERT_TRUE(h.waitForTrace("mouse", [](const auto& lines) {
        for (const auto& l : lines)
            if (l.find("mouse mode 0x02") != std::string::npos)
                return true;
        return false;
    }));
    // The server starts in its slow mode, whose first motion is dropped.
    ASSERT_TRUE(h.feedMotionUntil(3, 0, [&] { return motionSince(h, 0) > 0; }));
}

} // namespace

TEST(VelmarGesture, TheStartOfAGestureAfterAPauseReachesTheAction)
{
    VelmarHarness h;
    // The reader's idle run is a hundred reads that each wait ReadWait for
    // news: at the longest wait it outlasts every pause below many times
    // over, however slowly a loaded machine starts the feeding processes, so
    // a reader that keeps its run is never found in its slow pace by luck.
    // One that gets there anyway drops the gesture's first motion, which
    // the sum of the counts shows; how soon the motion comes is the input
    // benchmark's figure.
    h.addSystemIni("Devices", "ReadWait", "200");
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(startScrolling(h, &pid));
    for (auto pause : { 300ms, 1000ms, 2000ms }) {
        SCOPED_TRACE(std::to_string(pause.count()) + " ms of rest");
        // The hand rests: this pause is the case under test.
        std::this_thread::sleep_for(pause);
        std::size_t before = motions(h).size();
        for (int i = 0; i < 10; ++i)
            h.runHalvix({ "mouse", "move", "3", "0" });
        // All ten moves are in once their counts are and the motion's end
        // marker follows them; a dropped motion never makes up the sum.
        bool allIn = h.waitForTrace("post", [&](const auto&) {
            auto all = motions(h);
            return motionSince(h, before) >= 30 && all.back().dx == 0;
        });
        EXPECT_TRUE(allIn);
        EXPECT_EQ(motionSince(h, before), 30) << "the 30 counts fed, the first motion of the gesture too";
    }
    h.runVelmar({ "-q" });
    EXPECT_TRUE(h.waitExit(pid, 15s).exited);
}

TEST(VelmarGesture, AStopDuringTheIdleRunEndsTheReaderAtOnce)
{
    VelmarHarness h;
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(startScrolling(h, &pid));
    // After the motion's end marker the reader is in its idle run: a
    // hundred reads that each wait.
    ASSERT_TRUE(h.waitForTrace("post", [&](const auto&) {
        auto all = motions(h);
        return !all.empty() && all.back().dx == 0;
    }));
    ASSERT_EQ(h.runVelmar({ "-q" }).code, 0);
    Exit e = h.waitExit(pid, 15s);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    // The turn ended and its device object gave the driver mode 0 within
    // the second that the stopping control window gives the server thread
    // (from its WM_QUIT to itself), not at the end of the process: a reader
    // that sat out its idle run (100 polls of 30 ms and more) ends later.
    // The bound sits between the two, since the trace's times of a loaded
    // machine stretch the second a little.
    long stopMs = -1, turnEndMs = -1;
    std::size_t atExit = 0;
    for (const hx::test::TracedPost& post : hx::test::tracedPosts(h.traceFile(), WM_QUIT)) {
        if (stopMs < 0 && post.pid == pid)
            stopMs = post.ms;
    }
    for (const auto& line : h.traceEvents("mouse")) {
        if (turnEndMs < 0 && line.find("mouse mode 0x00 packet") != std::string::npos)
            turnEndMs = std::stol(line);
        if (line.find("given back at exit") != std::string::npos)
            ++atExit;
    }
    ASSERT_GE(stopMs, 0);
    ASSERT_GE(turnEndMs, 0) << h.outputOf(pid);
    EXPECT_LT(turnEndMs - stopMs, 2000) << "the reader sat out its idle run";
    EXPECT_EQ(atExit, 0u);
}
