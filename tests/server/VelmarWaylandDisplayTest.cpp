// velmar on a Wayland compositor ([Display] Backend=wayland), each test
// against a fresh headless sway of its own: the second device's scrolling
// of the window under the cursor (the tests' recorder, and foot's
// scrollback), the lens in both modes and a click through it, the
// compositor going away, and a compositor without the wlroots protocols
// (weston's headless backend). The test reads the screen with screencopy on
// a connection of its own.
#include "VelmarHarness.h"
#include "WaylandView.h"

#include "tests/support/Eventually.h"
#include "tests/support/FileLines.h"
#include "tests/support/Process.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TableRows.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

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

constexpr int Width = 1024;
constexpr int Height = 768;

class VelmarOnSway : public VelmarOnWayland {
protected:
    void SetUp() override
    {
        VelmarOnWayland::SetUp();
        if (!m_sway.running())
            GTEST_SKIP() << m_sway.reason();
        useCompositor(m_sway.runtimeDir(), m_sway.waylandDisplay());
        ::setenv("SWAYSOCK", m_sway.swaySocket().c_str(), 1);
        m_grab = std::make_unique<WaylandView>();
        ASSERT_TRUE(m_grab->ready());
    }
    void TearDown() override
    {
        VelmarOnWayland::TearDown();
        for (const auto& log : m_logs)
            std::filesystem::remove(log);
    }
    // A floating recorder of the size with its top-left corner at the
    // layout point; its log.
    std::filesystem::path startRecorder(int x, int y, int w, int h, const char* colour)
    {
        std::string appId = "rec" + std::to_string(m_logs.size());
        std::filesystem::path log = m_h.prefix().parent_path() / (appId + ".log");
        std::ofstream(log).flush();
        m_logs.push_back(log);
        m_sway.startClient({ HX_WL_RECORDER, appId, colour, std::to_string(w), std::to_string(h), log.string() });
        EXPECT_TRUE(m_sway.waitForAppId(appId));
        placeView(appId, x, y, w, h);
        return log;
    }
    void placeView(const std::string& appId, int x, int y, int w, int h)
    {
        std::string move
            = "[app_id=" + appId + "] move absolute position " + std::to_string(x) + " " + std::to_string(y);
        EXPECT_TRUE(eventually([&] {
            m_sway.swaymsg({ move });
            return rectOf(appId) == Rect { x, y, w, h };
        })) << appId;
    }
    std::optional<Rect> rectOf(const std::string& appId)
    {
        std::string tree = m_sway.swaymsg({ "-t", "get_tree" });
        std::size_t at = tree.find("\"app_id\": \"" + appId + "\"");
        std::size_t rect = at == std::string::npos ? at : tree.rfind("\"rect\": {", at);
        if (rect == std::string::npos)
            return std::nullopt;
        auto field = [&](const char* name) {
            std::size_t f = tree.find(std::string("\"") + name + "\": ", rect);
            return std::atoi(tree.c_str() + f + std::strlen(name) + 4);
        };
        return Rect { field("x"), field("y"), field("width"), field("height") };
    }
    void cursorTo(int x, int y)
    {
        m_sway.swaymsg({ "seat", "seat0", "cursor", "set", std::to_string(x), std::to_string(y) });
    }
    static std::vector<std::string> linesOf(const std::filesystem::path& log, const std::string& kind)
    {
        std::vector<std::string> out;
        for (const std::string& line : hx::test::fileLines(log))
            if (line.rfind(kind, 0) == 0)
                out.push_back(line);
        return out;
    }
    hx::test::SwayServer m_sway { hx::test::SwayServer::Options { Width, Height, 240,
        { "for_window [app_id=\"^(rec|foot)\"] floating enable", "default_border none", "default_floating_border none",
            "focus_follows_mouse no" } } };
    std::unique_ptr<WaylandView> m_grab;
    std::vector<std::filesystem::path> m_logs;
};

TEST_F(VelmarOnSway, ScrollingTurnsTheDevicesMotionIntoWheelClicksOnBothAxesForTheWindowUnderTheCursor)
{
    auto log = startRecorder(400, 300, 300, 200, "66aa33");
    startServer("S");
    cursorTo(550, 400);
    // The device's motion and the wheel events it becomes: right and down
    // are positive on Wayland's axes, up and left negative.
    struct Case {
        int dx, dy;
        const char* axis;
    };
    const Case cases[] = { { 8, 0, "axis horizontal 1 15 " }, { -8, 0, "axis horizontal -1 -15 " },
        { 0, -8, "axis vertical -1 -15 " }, { 0, 8, "axis vertical 1 15 " } };
    for (const Case& c : hx::test::rowsToRun(cases)) {
        std::size_t had = linesOf(log, c.axis).size();
        EXPECT_TRUE(m_h.feedMotionUntil(c.dx, c.dy, [&] { return linesOf(log, c.axis).size() > had; }))
            << "move " << c.dx << " " << c.dy << ": " << testing::PrintToString(hx::test::fileLines(log));
    }
}

TEST_F(VelmarOnSway, FootIsScrolledBackAndForwardByTheSecondDevice)
{
    m_sway.startClient(
        { "foot", "--app-id=foot", "--window-size-pixels=500x300", "sh", "-c", "seq 1 3000; exec sleep 600" });
    ASSERT_TRUE(m_sway.waitForAppId("foot"));
    placeView("foot", 100, 100, 500, 300);
    Rect inside { 120, 120, 300, 200 };
    // foot may still be drawing its 3000 lines.
    std::vector<std::uint32_t> bottom = m_grab->settled(inside);
    ASSERT_FALSE(bottom.empty());
    startServer("S");
    // On foot, outside the part looked at: the headless output draws the
    // cursor into its picture.
    cursorTo(550, 380);
    ASSERT_TRUE(m_h.feedMotionUntil(0, -6, [&] { return m_grab->pixels(inside) != bottom; })) << "scrolled back";
    ASSERT_TRUE(m_h.feedMotionUntil(0, 12, [&] { return m_grab->pixels(inside) == bottom; })) << "and forward";
}

TEST_F(VelmarOnSway, TheLensShowsTheScreenEnlargedInBothModesAndPassesAClickOnceToTheWindowBelow)
{
    auto red = startRecorder(300, 150, 150, 300, "cc2200");
    auto blue = startRecorder(450, 150, 150, 300, "0033cc");
    // Away from all that is looked at: the headless output draws the
    // cursor into its picture.
    cursorTo(1000, 740);
    const std::vector<std::uint32_t> screen = m_grab->steady(m_grab->screen());
    ASSERT_FALSE(screen.empty());
    // Short of the corner where the cursor is kept.
    const Rect within { 0, 0, 900, 700 };
    struct Mode {
        const char* above;
        // The screen row that lens row r shows (the one-pixel edge aside).
        int (*sourceRow)(const Rect& at, int r);
    };
    const Mode modes[] = {
        // Below: the screen under the lens, magnified twice about its centre.
        { "0", [](const Rect& at, int r) { return at.y + 74 - (99 - r) / 2; } },
        // Above: the strip just above the lens, magnified twice.
        { "1", [](const Rect& at, int r) { return at.y - 1 - (99 - r) / 2; } },
    };
    for (const Mode& mode : hx::test::rowsToRun(modes)) {
        SCOPED_TRACE(std::string("MagAbove=") + mode.above);
        m_h.setProfile("Velmar", "MagAbove", mode.above);
        startServer("M");
        // The device brings the lens onto the recorders, 100 x 100, with room
        // above it for the above mode's strip.
        std::optional<Rect> rest
            = m_grab->bringLens(screen, within, 100, Rect { 310, 220, 180, 120 }, [&](int dx, int dy) {
                  m_h.runHalvix({ "mouse", "move", std::to_string(dx), std::to_string(dy) });
              });
        ASSERT_TRUE(rest) << "the lens reached the recorders and kept still there";
        EXPECT_TRUE(m_grab->lensShows(screen, *rest, 100, mode.sourceRow)) << "lens at " << rest->x << "," << rest->y;

        if (mode.above[0] == '0') {
            // A click of the real mouse on the lens at (20, 30) from its top
            // left: one press and release at the point it shows there, in
            // the recorder that lies there.
            const int lx = 20, ly = 30;
            int tx = rest->x + 25 + lx / 2, ty = rest->y + 74 - (99 - ly) / 2;
            bool inBlue = tx >= 450;
            const auto& below = inBlue ? blue : red;
            std::string where = std::to_string(tx - (inBlue ? 450 : 300)) + " " + std::to_string(ty - 150);
            cursorTo(rest->x + lx, rest->y + ly);
            m_sway.swaymsg({ "seat", "seat0", "cursor", "press", "button1" });
            m_sway.swaymsg({ "seat", "seat0", "cursor", "release", "button1" });
            ASSERT_TRUE(eventually([&] { return linesOf(below, "release").size() >= 1; }, 10s)) << m_h.outputOf(m_pid);
            // The reader's idle poll passes: nothing more comes.
            std::this_thread::sleep_for(700ms);
            EXPECT_EQ(linesOf(below, "press"), (std::vector<std::string> { "press 1 " + where }));
            EXPECT_EQ(linesOf(below, "release"), (std::vector<std::string> { "release 1 " + where }));
            EXPECT_TRUE(linesOf(inBlue ? red : blue, "press").empty());
            cursorTo(1000, 740);
        }
        m_h.runVelmar({ "-q" });
        ASSERT_TRUE(m_h.waitExit(m_pid, 15s).exited);
        m_pid = -1;
    }
}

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
