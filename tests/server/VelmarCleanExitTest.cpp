// A clean end of every program of a prefix leaves its runtime directory
// without sockets, lock files, semaphores or shared memory: only the
// driver's state, which belongs to the prefix, stays. A killed server's
// leftovers are taken over by the next one.
#include "VelmarHarness.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace velmar::test;
using namespace std::chrono_literals;

// What run/ holds besides directories and the device state files.
std::vector<std::string> leftovers(const fs::path& prefix)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(prefix / "run")) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory() || name.ends_with(".state"))
            continue;
        left.push_back(fs::relative(entry.path(), prefix / "run").string());
    }
    return left;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& n : names)
        text += n + " ";
    return text;
}

TEST(VelmarCleanExit, ServerAndToolsLeaveNoSocketsNorLocks)
{
    VelmarHarness h;
    h.setProfile("Velmar", "Func", "S");
    pid_t pid = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(pid));
    std::string out;
    // Until the server's screen is served: the desktop exists from its
    // first queue on.
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (h.runHalvix({ "screenshot", (h.prefix() / "shot.png").string() }, &out).code != 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(h.prefix() / "shot.png")) << out;
    EXPECT_EQ(h.runHalvix({ "desktop", "status" }, &out).code, 0) << out;
    h.postSettingsChanged();
    EXPECT_FALSE(leftovers(h.prefix()).empty()) << "a running server has its sockets and locks";

    EXPECT_EQ(h.runVelmar({ "-q" }).code, 0);
    Exit e = h.waitExit(pid, 15s);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(joined(leftovers(h.prefix())), "") << "left in run/ after a clean end";
}

TEST(VelmarCleanExit, AKilledServersLeftoversAreTakenOverAndThenGo)
{
    VelmarHarness h;
    pid_t first = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(first));
    ::kill(first, SIGKILL);
    h.waitExit(first, 15s);
    EXPECT_FALSE(leftovers(h.prefix()).empty()) << "a killed server cannot clean up";

    pid_t second = h.start({ "-h" });
    ASSERT_TRUE(h.waitForBanner(second)) << h.outputOf(second);
    EXPECT_EQ(h.runVelmar({ "-q" }).code, 0);
    Exit e = h.waitExit(second, 15s);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    // What the killed server left was taken over (its screen socket taken
    // away) and went with the second.
    EXPECT_EQ(joined(leftovers(h.prefix())), "") << "left in run/ after the second server's clean end";
}

} // namespace
