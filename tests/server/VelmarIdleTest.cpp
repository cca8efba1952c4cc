// An idle server costs nothing: once its reader is in its slow mode, the
// whole process wakes only a few times a second, on the sample desktop too,
// and uses next to no processor time.
#include "VelmarHarness.h"

#include "tests/support/ProcessActivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

struct Desk {
    const char* name;
    bool scene;
};

// Quiet for the span: hardly a wake-up, and not for want of a processor (a
// process kept waiting on a loaded machine makes no wake-ups either, and
// carries on with its start-up once it gets one).
bool quietOver(pid_t pid, std::chrono::milliseconds span)
{
    hx::test::Activity before = hx::test::processActivity(pid);
    std::this_thread::sleep_for(span);
    hx::test::Activity after = hx::test::processActivity(pid);
    return after.wakeUps - before.wakeUps <= 5 && after.waitMs - before.waitMs < 50.0;
}

TEST(VelmarIdle, AnIdleServerHardlyWakesAndUsesNoTime)
{
    for (Desk desk : { Desk { "no desktop", false }, Desk { "sample desktop", true } }) {
        SCOPED_TRACE(desk.name);
        VelmarHarness h;
        if (desk.scene) {
            const char* source = std::getenv("HX_SOURCE_DIR");
            ASSERT_NE(source, nullptr);
            h.addSystemIni("Desktop", "Scene", std::string(source) + "/examples/scene/desktop.scene");
        }
        pid_t pid = h.start({ "-h" });
        ASSERT_GT(pid, 0);
        // Before the server runs, the process writes its settings, each
        // synced to the disk: blocked there it neither wakes nor waits for a
        // processor, and a loaded disk can hold it so for half a second.
        ASSERT_TRUE(h.waitForBanner(pid)) << h.outputOf(pid);
        // The reader's fast polls after its start are over once it traces its
        // slow pace, not by a quiet half second that may come before them.
        ASSERT_TRUE(h.waitForTrace(
            "reader-pace",
            [](const std::vector<std::string>& lines) {
                return std::any_of(
                    lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" reader-pace slow"); });
            },
            30s))
            << "the reader never reached its slow pace";
        // The scene's applications are over once half a second then passes
        // quietly.
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!quietOver(pid, 500ms))
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never quiet";
        hx::test::Activity before = hx::test::processActivity(pid);
        std::this_thread::sleep_for(2s);
        hx::test::Activity after = hx::test::processActivity(pid);
        // The reader's slow mode wakes about four times a second; every
        // waiting thread that looked for a kill each 50 ms made it 40 to 140.
        EXPECT_LE(after.wakeUps - before.wakeUps, 24);
        EXPECT_LE(after.runMs - before.runMs, 40.0);
        EXPECT_TRUE(h.runVelmar({ "-q" }).exited);
        EXPECT_TRUE(h.waitExit(pid, 10s).exited);
    }
}

} // namespace
