// The configured scene starts with the process's first message queue. One
// process can start it once, so this program checks one configuration: a
// scene named by HALVIX_SCENE while system.ini names another, which must
// lose.
#include "tests/host/samples/TestPrefix.h"

#include <halvix/host/WarningText.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::filesystem::path envScene()
{
    return testprefix::root() / "env.scene";
}

const bool prefixReady = [] {
    testprefix::install();
    std::ofstream(testprefix::root() / "system.ini") << "[Desktop]\nScene=ini.scene\n";
    std::ofstream(testprefix::root() / "ini.scene") << "frame 300 300 50 50 blue From system.ini\n";
    std::ofstream(envScene()) << "# the scene of the environment\n"
                                 "frame 100 100 80 60 green From the environment\n"
                                 "frame 1 2 3\n";
    ::setenv("HALVIX_SCENE", envScene().c_str(), 1);
    return true;
}();

bool frameAt(LONG x, LONG y, LONG cx, LONG cy)
{
    POINTL inside { x + cx / 2, y + cy / 2 };
    HWND top = WinWindowFromPoint(HWND_DESKTOP, &inside, FALSE);
    SWP swp;
    return top && WinQueryWindowPos(top, &swp) && swp.x == x && swp.y == y && swp.cx == cx && swp.cy == cy;
}

TEST(ConfiguredScene, StartsWithTheFirstQueueFromTheEnvironmentsFile)
{
    ASSERT_TRUE(prefixReady);
    testing::internal::CaptureStderr();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    // The scene comes up on a thread of its own, so it is awaited.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!frameAt(100, 100, 80, 60) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(frameAt(100, 100, 80, 60));
    EXPECT_FALSE(frameAt(300, 300, 50, 50));
    EXPECT_EQ(
        err, std::string(hx::programName()) + ": scene " + envScene().string() + ":3: missing CY; line skipped\n");
    std::string trace = testprefix::traceText();
    EXPECT_NE(trace.find("scene-start " + envScene().string() + " 1\n"), std::string::npos) << trace;

    // A second queue of the process starts nothing more.
    std::size_t before = trace.size();
    std::thread other([] {
        HAB h = WinInitialize(0);
        HMQ q = WinCreateMsgQueue(h, 0);
        WinDestroyMsgQueue(q);
        WinTerminate(h);
    });
    other.join();
    EXPECT_EQ(testprefix::traceText().find("scene-start", before), std::string::npos);

    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

} // namespace
