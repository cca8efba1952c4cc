// velmar on a Wayland compositor ([Display] Backend=wayland), each test
// against a fresh headless sway of its own: the compositor going away, and
// a compositor without the wlroots protocols (weston's headless backend).
#include "VelmarHarness.h"

#include "tests/support/Eventually.h"
#include "tests/support/Process.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace velmar::test;
using namespace std::chrono_literals;
using hx::test::eventually;

namespace {

class VelmarOnWayland : public testing::Test {
protected:
    void SetUp() override
    {
        m_h.addSystemIni("Display", "Backend", "wayland");
        m_h.setProfile("Velmar", "TwoEnabled", "1");
        m_h.setProfile("Velmar", "Source", "A");
    }
    void TearDown() override
    {
        if (m_pid > 0 && m_h.alive(m_pid)) {
            m_h.runVelmar({ "-q" });
            m_h.waitExit(m_pid, 15s);
        }
        for (const char* name : { "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "SWAYSOCK" })
            ::unsetenv(name);
    }
    void useCompositor(const std::filesystem::path& runtime, const std::string& display)
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
        ::unsetenv("SWAYSOCK");
    }
    void startServer(const std::string& func)
    {
        m_h.setProfile("Velmar", "Func", func);
        m_pid = m_h.start({ "-h" });
        ASSERT_TRUE(m_h.waitForOutput(m_pid, "Velmar Mouse Driver Server for Halvix")) << m_h.outputOf(m_pid);
    }

    VelmarHarness m_h;
    pid_t m_pid = -1;
};

TEST_F(VelmarOnWayland, TheCompositorGoingAwayIsAShutdownThatSavesTheSettings)
{
    hx::test::SwayServer sway;
    if (!sway.running())
        GTEST_SKIP() << sway.reason();
    useCompositor(sway.runtimeDir(), sway.waylandDisplay());
    startServer("S");
    m_h.runHalvix({ "mouse", "move", "5", "5" });
    std::size_t writes = m_h.traceEvents("prf-write").size();
    sway.kill();
    Exit e = m_h.waitExit(m_pid, 15s);
    ASSERT_TRUE(e.exited) << "no hang";
    EXPECT_EQ(e.code, 0) << m_h.outputOf(m_pid);
    EXPECT_GT(m_h.traceEvents("prf-write").size(), writes) << "the settings were saved";
    m_pid = -1;
}

TEST_F(VelmarOnWayland, ACompositorWithoutTheWlrootsProtocolsEndsAStartingServerWithOneLineNamingThem)
{
    hx::test::TemporaryDirectory runtime { "hx-weston-run" };
    ::chmod(runtime.path().c_str(), 0700);
    hx::test::ProcessOptions options;
    options.args = { "weston", "--backend=headless-backend.so", "--socket=hx-weston", "--idle-time=0" };
    options.env = { "XDG_RUNTIME_DIR=" + runtime.path().string() };
    options.unset = { "WAYLAND_DISPLAY", "DISPLAY", "WAYLAND_SOCKET" };
    options.stdoutTo = hx::test::StdOut::Null;
    options.stderrTo = hx::test::StdErr::Null;
    hx::test::Process weston(options);
    if (!weston.started())
        GTEST_SKIP() << "weston is not installed";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(runtime.path() / "hx-weston.lock"); }, 15s))
        << "weston is up";
    useCompositor(runtime.path(), "hx-weston");
    std::string output;
    Exit e = m_h.runVelmar({ "-h" }, &output);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    for (const char* named : { "hx-weston", "zwlr_layer_shell_v1", "zwlr_virtual_pointer_manager_v1" })
        EXPECT_NE(output.find(named), std::string::npos) << named << ": " << output;
    EXPECT_EQ(output.find("Velmar Mouse Driver Server"), std::string::npos) << "nothing started: " << output;
    weston.stop();
}

} // namespace
