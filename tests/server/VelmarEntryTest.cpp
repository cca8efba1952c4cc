// The entry of velmar as a user meets it: the desktop hand-off, "-h", "-q",
// "-i", the single instance, and the way the server saves its settings.
#include "VelmarHarness.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

bool hasKey(const std::vector<std::string>& keys, const std::string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Starts a server and waits until its control window exists.
pid_t startServer(VelmarHarness& h, const std::vector<std::string>& args = { "-h" })
{
    pid_t pid = h.start(args);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(h.waitForBanner(pid)) << h.outputOf(pid);
    return pid;
}

// A desktop object's command runs detached: its effect comes a little later.
bool waitForFile(const fs::path& path)
{
    return hx::test::eventually([&] { return fs::exists(path); }, 5s, 20ms);
}

void stopServer(VelmarHarness& h, pid_t pid)
{
    Exit quit = h.runVelmar({ "-q" });
    EXPECT_TRUE(quit.exited);
    EXPECT_EQ(quit.code, 0);
    Exit server = h.waitExit(pid, 15s);
    EXPECT_TRUE(server.exited) << h.outputOf(pid);
    EXPECT_EQ(server.code, 0);
}

} // namespace

TEST(VelmarEntry, NoArgumentWithoutDesktopObjectsStartsTheServer)
{
    VelmarHarness h;
    pid_t pid = startServer(h, {});
    stopServer(h, pid);
}

TEST(VelmarEntry, DesktopObjectIsOpenedInsteadOfTheServer)
{
    VelmarHarness h;
    fs::path opened = h.prefix() / "opened";
    h.addSystemIni("Objects", "<DKPAIR_MOUSE>", "touch " + opened.string());
    h.addSystemIni("Objects", "<DK_MOUSE>", "touch " + (h.prefix() / "wrong").string());
    std::string output;
    Exit e = h.runVelmar({}, &output);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(output.find(VelmarHarness::Banner), std::string::npos);
    // The object's command runs detached: wait for it.
    EXPECT_TRUE(waitForFile(opened));
    EXPECT_FALSE(fs::exists(h.prefix() / "wrong"));
    // No settings were read, so the first-run save did not happen either.
    EXPECT_TRUE(h.profileKeys("Velmar").empty());
}

TEST(VelmarEntry, ShellMouseObjectIsTheFallback)
{
    VelmarHarness h;
    fs::path opened = h.prefix() / "opened";
    h.addSystemIni("Objects", "<DK_MOUSE>", "touch " + opened.string());
    Exit e = h.runVelmar({ "-i" });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(waitForFile(opened));
    EXPECT_TRUE(h.profileKeys("Velmar").empty()) << "-i must not reset when the hand-off comes first";
}

TEST(VelmarEntry, QuitWithDesktopObjectOpensItAndLeavesTheServerRunning)
{
    VelmarHarness h;
    pid_t pid = startServer(h);
    fs::path opened = h.prefix() / "opened";
    h.addSystemIni("Objects", "<DKPAIR_MOUSE>", "touch " + opened.string());
    Exit e = h.runVelmar({ "-q" });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(waitForFile(opened));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(h.alive(pid));
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(h.waitExit(pid, 15s).exited);
}

TEST(VelmarEntry, OptionsAfterHelpReachTheDeviceParser)
{
    VelmarHarness h;
    // The serial source with /C2: COM2 is not configured, so the port's
    // open fails and names COM2; "-h" itself never reaches the parser.
    h.setProfile("Velmar", "TwoEnabled", "1");
    h.setProfile("Velmar", "Source", "S");
    h.setProfile("Velmar", "Func", "S");
    std::string output;
    Exit e = h.runVelmar({ "-h", "-c2" }, &output);
    ASSERT_TRUE(e.exited) << output;
    EXPECT_EQ(e.code, 0);
    EXPECT_NE(output.find("Velmar: Unable to detect mouse on COM2"), std::string::npos) << output;
    EXPECT_EQ(output.find("Unrecognized paramter"), std::string::npos) << output;
    EXPECT_NE(output.find("Not Secondmouse OK - Serial"), std::string::npos) << output;
}

TEST(VelmarEntry, UpperCaseQuitStopsAndSlashQIsNoOption)
{
    VelmarHarness h;
    // /q is left for the device parser (quiet), so it starts a server.
    pid_t pid = startServer(h, { "/q" });
    Exit e = h.runVelmar({ "-Q" });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    Exit server = h.waitExit(pid, 15s);
    EXPECT_TRUE(server.exited);
    EXPECT_EQ(server.code, 0);
}

TEST(VelmarEntry, SecondServerReturnsAtOnce)
{
    VelmarHarness h;
    pid_t pid = startServer(h);
    std::string output;
    Exit second = h.runVelmar({ "-h" }, &output);
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(output.find(VelmarHarness::Banner), std::string::npos) << output;
    EXPECT_TRUE(h.alive(pid));
    stopServer(h, pid);
}

TEST(VelmarEntry, QuitSavesTheSettings)
{
    VelmarHarness h;
    // A value that load corrects: only a save writes the corrected letter.
    h.setProfile("Velmar", "TwoEnabled", "0");
    h.setProfile("Velmar", "Func", "x");
    pid_t pid = startServer(h);
    EXPECT_EQ(h.profileValue("Velmar", "Func"), "x");
    stopServer(h, pid);
    EXPECT_EQ(h.profileValue("Velmar", "Func"), "N");
}

TEST(VelmarEntry, ResetWritesEveryDefaultAndStopsTheServer)
{
    VelmarHarness h;
    pid_t pid = startServer(h);
    h.setProfile("Velmar", "ScrollSens", "7");
    Exit e = h.runVelmar({ "-i" });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    Exit server = h.waitExit(pid, 15s);
    EXPECT_TRUE(server.exited);
    EXPECT_EQ(server.code, 0);

    auto keys = h.profileKeys("Velmar");
    for (const char* key : { "TwoEnabled", "Source", "Func", "ScrollSens", "PageSens", "ScrollInv", "MagAbove",
             "MoveRaise", "PtsOn", "PtsDrag", "PtsPR", "PtsLeft", "Speed", "Touch", "Pace", "UseLMScroll", "SX_VALUE6",
             "SX_SNSTVTY", "SX_THR", "SX_UTHR", "SX_MINDRAG", "SX_ZTC", "SX_JKCUR" }) {
        EXPECT_TRUE(hasKey(keys, key)) << key;
    }
    EXPECT_EQ(h.profileValue("Velmar", "ScrollSens"), "100");
    EXPECT_EQ(h.profileValue("Velmar", "SX_JKCUR"), "5F 69 73 7D 87 91 9B A5 AF");
}

TEST(VelmarEntry, ResetOnAnEmptyProfileWithoutServer)
{
    VelmarHarness h;
    Exit e = h.runVelmar({ "-i" });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(h.profileKeys("Velmar").size(), 23u);
    EXPECT_EQ(h.profileValue("Velmar", "Pace"), "7");
    EXPECT_EQ(h.profileValue("Velmar", "PtsLeft"), "L");
}

// A reset must reset: values the profile held (which a running server has
// loaded and saves on its way out) and keys that are no setting at all are
// gone afterwards, whether a server ran or not.
TEST(VelmarEntry, ResetClearsNonDefaultValuesAndStrayKeysWithAndWithoutAServer)
{
    for (bool withServer : { false, true }) {
        SCOPED_TRACE(withServer ? "with a running server" : "without a server");
        VelmarHarness h;
        h.setProfile("Velmar", "Func", "M");
        h.setProfile("Velmar", "ScrollSens", "7");
        h.setProfile("Velmar", "TwoEnabled", "1");
        h.setProfile("Velmar", "Stray", "left by hand");
        pid_t pid = withServer ? startServer(h) : 0;
        Exit e = h.runVelmar({ "-i" });
        EXPECT_TRUE(e.exited);
        EXPECT_EQ(e.code, 0);
        if (withServer) {
            Exit server = h.waitExit(pid, 15s);
            EXPECT_TRUE(server.exited) << h.outputOf(pid);
            EXPECT_EQ(server.code, 0);
        }
        struct Expected {
            const char* key;
            const char* value;
        };
        for (auto [key, value] : { Expected { "Func", "N" }, Expected { "ScrollSens", "100" },
                 Expected { "TwoEnabled", "0" }, Expected { "Stray", "" } }) {
            EXPECT_EQ(h.profileValue("Velmar", key), value) << key;
        }
        EXPECT_EQ(h.profileKeys("Velmar").size(), 23u);
    }
}

// The per-application rules are an application of their own beside the
// settings: a reset, with a server running that saves its settings on the
// way out, resets the settings and leaves every rule as it was written.
TEST(VelmarEntry, ResetLeavesThePerApplicationRulesAsTheyWere)
{
    VelmarHarness h;
    h.setProfile("Velmar", "ScrollSens", "7");
    h.setProfile("Velmar.Apps", "x11:XTerm", "scroll=2 page=1");
    h.setProfile("Velmar.Apps", "wayland:foo*", "invert=1 move=0");
    pid_t pid = startServer(h);
    Exit e = h.runVelmar({ "-i" });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    Exit server = h.waitExit(pid, 15s);
    EXPECT_TRUE(server.exited) << h.outputOf(pid);
    EXPECT_EQ(h.profileValue("Velmar", "ScrollSens"), "100");
    EXPECT_EQ(h.profileKeys("Velmar").size(), 23u);
    EXPECT_EQ(h.profileKeys("Velmar.Apps"), (std::vector<std::string> { "x11:XTerm", "wayland:foo*" }));
    EXPECT_EQ(h.profileValue("Velmar.Apps", "x11:XTerm"), "scroll=2 page=1");
    EXPECT_EQ(h.profileValue("Velmar.Apps", "wayland:foo*"), "invert=1 move=0");
}

TEST(VelmarEntry, TerminationSignalSavesTheSettings)
{
    VelmarHarness h;
    h.setProfile("Velmar", "TwoEnabled", "0");
    h.setProfile("Velmar", "Source", "b");
    pid_t pid = startServer(h);
    ::kill(pid, SIGTERM);
    Exit e = h.waitExit(pid, 15s);
    ASSERT_TRUE(e.exited) << h.outputOf(pid);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(h.profileValue("Velmar", "Source"), "N");
}

#if HX_X11
// A start that fails says so under the name of the program the user ran,
// not that of the host layer beneath it.
TEST(VelmarEntry, AStartThatCannotReachItsDisplayIsReportedByVelmar)
{
    VelmarHarness h;
    h.addSystemIni("Display", "Backend", "x11");
    const char* before = std::getenv("DISPLAY");
    std::string const saved = before ? before : "";
    ::setenv("DISPLAY", ":4997", 1);
    std::string output;
    Exit e = h.runVelmar({ "-h" }, &output);
    if (before)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(output.rfind("velmar: cannot open the X display :4997", 0), 0u) << output;
}
#else
// A backend this build leaves out is no silent fallback to the embedded
// desktop: the start fails with one line, as an unusable display's does.
TEST(VelmarEntry, ABackendTheBuildLeavesOutEndsTheStartWithOneLine)
{
    VelmarHarness h;
    h.addSystemIni("Display", "Backend", "x11");
    std::string output;
    Exit e = h.runVelmar({ "-h" }, &output);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(output, "velmar: the x11 display side is not in this build\n");
}
#endif
