// velmar with an X input device as its second device, on a private Xvfb
// that also provides "Xvfb mouse" (it takes no input, but can be floated
// and attached again): the device leaves its master while the server's
// mode is set and comes back however velmar ends, a SIGKILL included (then
// through the next start).
#include "VelmarHarness.h"

#include "tests/support/X11TestPointer.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* Device = "Xvfb mouse";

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
        EXPECT_TRUE(m_h.waitForOutput(pid, "Velmar Mouse Driver Server for Halvix"));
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

    useSource("N");
    m_h.postSettingsChanged();
    EXPECT_TRUE(becomes(true)) << "back on its master at mode 0";

    useSource("A");
    m_h.postSettingsChanged();
    EXPECT_TRUE(becomes(false));

    ASSERT_EQ(m_h.runVelmar({ "-q" }).code, 0);
    expectExit(pid);
    EXPECT_EQ(attachment(), m_master) << "back after a normal stop";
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
    m_h.waitExit(pid, 15s);
    EXPECT_EQ(attachment(), 0) << "a killed velmar leaves it floating";

    // The next server uses no second device: nothing floats it again.
    useSource("N");
    pid = startServer();
    EXPECT_TRUE(becomes(true)) << m_h.outputOf(pid);
    m_h.runVelmar({ "-q" });
    expectExit(pid);
    EXPECT_EQ(attachment(), m_master);
}
