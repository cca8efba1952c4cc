// velmar with an X input device as its second device, on a private Xvfb
// that also provides "Xvfb mouse" (it takes no input, but can be floated
// and attached again): the device leaves its master while the server's
// mode is set and comes back however velmar ends, a SIGKILL included (then
// through the next start).
#include "VelmarHarness.h"
#include "input/DeviceMessages.h"
#include "tests/support/TracedPosts.h"

#include "tests/support/X11TestPointer.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* Device = "Xvfb mouse";

std::size_t countOf(const std::vector<std::string>& lines, const std::string& text)
{
    std::size_t n = 0;
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

class VelmarX11Device : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_server.running())
            GTEST_SKIP() << m_server.reason();
        ::setenv("DISPLAY", m_server.display().c_str(), 1);
        m_master = hx::test::x11AttachmentOf(m_server.display(), Device).value_or(0);
        ASSERT_NE(m_master, 0) << "attached to a master before velmar starts";
        m_h.addSystemIni("Devices", "SecondPointer", std::string("x11:") + Device);
        useSource("A");
    }
    void TearDown() override { ::unsetenv("DISPLAY"); }

    void useSource(const std::string& source)
    {
        m_h.setProfile("Velmar", "TwoEnabled", source == "N" ? "0" : "1");
        m_h.setProfile("Velmar", "Source", source == "N" ? "A" : source);
        m_h.setProfile("Velmar", "Func", "S");
    }
    std::optional<int> attachment() const { return hx::test::x11AttachmentOf(m_server.display(), Device); }
    // Waits until the device is on its master (true) or floating (false).
    bool becomes(bool attached, std::chrono::milliseconds timeout = 10s) const
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::optional<int> a = attachment();
            if (a && (attached ? *a == m_master : *a == 0))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    pid_t startServer()
    {
        pid_t pid = m_h.start({ "-h" });
        EXPECT_TRUE(m_h.waitForBanner(pid));
        return pid;
    }
    void expectExit(pid_t pid)
    {
        Exit e = m_h.waitExit(pid, 15s);
        EXPECT_TRUE(e.exited) << m_h.outputOf(pid);
    }

    hx::test::XvfbServer m_server;
    VelmarHarness m_h;
    int m_master = 0;
};

} // namespace

TEST_F(VelmarX11Device, FloatedWhileTheModeIsSetAndBackWhenItReturnsToZeroOrVelmarStops)
{
    pid_t pid = startServer();
    EXPECT_TRUE(becomes(false)) << "floating while the mode bits are set\n" << m_h.outputOf(pid);

    // The reader takes a post by reloading, applying and then resetting the
    // semaphore: the next change waits for the turn that follows, or its
    // post would be reset with the first one.
    auto turns = [&] { return countOf(m_h.traceEvents("mouse"), "mouse open"); };
    std::size_t before = turns();
    useSource("N");
    m_h.postSettingsChanged();
    EXPECT_TRUE(becomes(true)) << "back on its master at mode 0";
    ASSERT_TRUE(m_h.waitForTrace("mouse", [&](const auto&) { return turns() > before; }));

    useSource("A");
    m_h.postSettingsChanged();
    EXPECT_TRUE(becomes(false));

    ASSERT_EQ(m_h.runVelmar({ "-q" }).code, 0);
    expectExit(pid);
    EXPECT_EQ(attachment(), m_master) << "back after a normal stop";
    EXPECT_FALSE(std::filesystem::exists(m_h.prefix() / "run" / "x11-floated")) << "nothing left to give back";
}

TEST_F(VelmarX11Device, GivenBackAfterSigterm)
{
    pid_t pid = startServer();
    ASSERT_TRUE(becomes(false)) << m_h.outputOf(pid);
    ::kill(pid, SIGTERM);
    expectExit(pid);
    EXPECT_EQ(attachment(), m_master);
}

TEST_F(VelmarX11Device, AfterSigkillTheNextStartGivesItBack)
{
    pid_t pid = startServer();
    ASSERT_TRUE(becomes(false)) << m_h.outputOf(pid);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(m_h.waitExit(pid, 15s).exited);
    EXPECT_EQ(attachment(), 0) << "a killed velmar leaves it floating";
    EXPECT_TRUE(std::filesystem::exists(m_h.prefix() / "run" / "x11-floated")) << "and its record";

    // The next server uses no second device: nothing floats it again. The
    // killed server's instance block is free once it is reaped, even while
    // the X server still holds its address space for a moment.
    useSource("N");
    pid = startServer();
    ASSERT_TRUE(m_h.alive(pid)) << "the start right after the kill runs\n" << m_h.outputOf(pid);
    EXPECT_TRUE(becomes(true)) << m_h.outputOf(pid);
    m_h.runVelmar({ "-q" });
    expectExit(pid);
    EXPECT_EQ(attachment(), m_master);
}

namespace {

// The posts of msg whose mp1 is the one given (any, when none is).
size_t postsOf(const VelmarHarness& h, ULONG msg, std::optional<ULONG> mp1 = std::nullopt)
{
    size_t n = 0;
    for (const hx::test::TracedPost& post : hx::test::tracedPosts(h.traceFile(), msg))
        n += !mp1 || post.mp1 == *mp1;
    return n;
}

} // namespace

// Xvfb's own devices take no input: the XTEST slave of a second master is
// the device here, driven with device events. It cannot be floated, so it
// is read as it is; its master is not the core pointer, which stays put.
TEST_F(VelmarX11Device, AnXtestSlavesMotionButtonsAndWheelReachTheActionWindows)
{
    hx::test::X11TestPointer pointer(m_server.display(), "hxvelmar");
    ASSERT_TRUE(pointer.ok()) << pointer.why();
    m_h.addSystemIni("Devices", "SecondPointer", "x11:" + pointer.slaveName());
    m_h.setProfile("Velmar", "UseLMScroll", "1");
    auto core = pointer.corePointer();
    pid_t pid = startServer();
    ASSERT_TRUE(m_h.waitForOutput(pid, "cannot be taken from its master")) << m_h.outputOf(pid);

    // UM_DEVICE_MOTION with motion in it (the end-of-motion marker has mp1
    // 0); moves that come within one poll add up.
    auto motions = [&] { return postsOf(m_h, UM_DEVICE_MOTION) - postsOf(m_h, UM_DEVICE_MOTION, 0); };
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (motions() == 0 && std::chrono::steady_clock::now() < deadline) {
        pointer.move(4, 0);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(motions(), 0u) << m_h.outputOf(pid);

    // UM_DEVICE_BUTTON: the clicks to the action window, the wheel's
    // scroll command to the scroll window.
    const struct {
        int xButton;
        ULONG code;
    } rows[] = { { 1, WM_BUTTON1CLICK }, { 3, WM_BUTTON2CLICK }, { 4, SCROLLCMD_UP } };
    for (const auto& row : rows) {
        pointer.click(row.xButton);
        EXPECT_TRUE(m_h.waitForTrace("post", [&](const auto&) { return postsOf(m_h, UM_DEVICE_BUTTON, row.code) > 0; }))
            << "X button " << row.xButton;
    }
    EXPECT_EQ(pointer.corePointer(), core) << "the core pointer did not move";
    m_h.runVelmar({ "-q" });
    expectExit(pid);
}
