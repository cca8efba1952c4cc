// velmar on wlroots compositors other than sway ([Display] Backend=wayland),
// one row per compositor, each against a fresh headless one of its own, as
// a user of it would try velmar: where the compositor offers the layer shell,
// the virtual pointer and screencopy, the second device scrolls foot under
// the cursor (Func S) and the lens shows the screen below it enlarged (Func
// M); where it lacks one, a starting server ends with exit status 1 and the
// one line naming what it lacks. The test reads the screen with screencopy
// and moves the cursor with a virtual pointer, on a connection of its own.
#include "VelmarHarness.h"
#include "WaylandView.h"

#include "tests/support/Eventually.h"
#include "tests/support/TableRows.h"
#include "tests/support/WlrootsServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace velmar::test;
using namespace std::chrono_literals;
using hx::test::WlrootsServer;

namespace {

struct Row {
    WlrootsServer::Kind kind;
    // What the compositor lacks, as the line names it; null: it offers all.
    const char* lacks;
};

// The fullest first: the sanitizer presets run only the first row.
const Row kRows[] = {
    { WlrootsServer::Kind::Phoc, nullptr },
    { WlrootsServer::Kind::Cage,
        "zwlr_layer_shell_v1 (layer shell), zwlr_virtual_pointer_manager_v1 (virtual pointer)" },
};

class VelmarOnWlroots : public testing::Test {
protected:
    void SetUp() override
    {
        m_h.addSystemIni("Display", "Backend", "wayland");
        m_h.setProfile("Velmar", "TwoEnabled", "1");
        m_h.setProfile("Velmar", "Source", "A");
        m_h.setProfile("Velmar", "MagAbove", "0");
    }
    void TearDown() override
    {
        stopServer();
        for (const char* name : { "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "SWAYSOCK" })
            ::unsetenv(name);
    }
    void useCompositor(const WlrootsServer& server)
    {
        ::setenv("XDG_RUNTIME_DIR", server.runtimeDir().c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", server.waylandDisplay().c_str(), 1);
        ::unsetenv("SWAYSOCK");
    }
    void startServer(const std::string& func)
    {
        m_h.setProfile("Velmar", "Func", func);
        m_pid = m_h.start({ "-h" });
        ASSERT_TRUE(m_h.waitForOutput(m_pid, "Velmar Mouse Driver Server for Halvix")) << m_h.outputOf(m_pid);
    }
    void stopServer()
    {
        if (m_pid > 0 && m_h.alive(m_pid)) {
            m_h.runVelmar({ "-q" });
            EXPECT_TRUE(m_h.waitExit(m_pid, 15s).exited);
        }
        m_pid = -1;
    }

    // Func S: foot scrolled back and forward under the cursor; Func M: the
    // lens shows the screen below it enlarged twice about its centre.
    void scrollsAndMagnifies(WlrootsServer& server)
    {
        // Started first: where the compositor has no seat yet (phoc without
        // Xwayland), velmar's virtual pointer makes it, and foot, which needs
        // one, comes after.
        startServer("S");
        // Numbers over the left of the screen, to the last line: scrolling
        // and the lens change what is seen wherever they act. The file says
        // that all of them went to foot.
        const std::filesystem::path written = server.runtimeDir() / "foot-written";
        server.startClientWith(
            { "foot", "sh", "-c",
                "seq -w 1 3000 | paste -d ' ' - - - - - - - - - -; touch '" + written.string() + "'; exec sleep 600" },
            {});
        WaylandView view;
        ASSERT_TRUE(view.ready());
        // The compositor draws the cursor into its picture: it is kept in a
        // corner, on foot (every window fills the screen here), outside all
        // that is compared, and put back there before each look, since device
        // motion that reaches the driver before the server has set its mode
        // moves the ordinary pointer.
        auto cursorAside = [&] { view.cursorTo(view.width() - 20, view.height() - 20); };
        cursorAside();
        const Rect inside { 0, 0, view.width() - 100, view.height() - 100 };
        ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(written); })) << "foot ran its shell";
        const std::vector<std::uint32_t> bottom = view.settled(inside);
        ASSERT_FALSE(bottom.empty()) << "foot shows its numbers";

        auto shown = [&] {
            cursorAside();
            return view.pixels(inside);
        };
        ASSERT_TRUE(m_h.feedMotionUntil(0, -6, [&] { return shown() != bottom; })) << "scrolled back";
        ASSERT_TRUE(m_h.feedMotionUntil(0, 12, [&] { return shown() == bottom; })) << "and forward";
        stopServer();

        const std::vector<std::uint32_t> screen = view.steady(view.screen());
        ASSERT_FALSE(screen.empty());
        startServer("M");
        std::optional<Rect> at = view.bringLens(screen, inside, 100, Rect { 100, 200, 100, 100 }, [&](int dx, int dy) {
            m_h.runHalvix({ "mouse", "move", std::to_string(dx), std::to_string(dy) });
            cursorAside();
        });
        ASSERT_TRUE(at) << "the lens reached the numbers and kept still there";
        EXPECT_TRUE(
            view.lensShows(screen, *at, 100, [](const Rect& lens, int r) { return lens.y + 74 - (99 - r) / 2; }))
            << "lens at " << at->x << "," << at->y;
    }

    // Func S and Func M alike: exit 1 with the one line naming what it lacks,
    // before anything starts.
    void refuses(const WlrootsServer& server, const std::string& lacks)
    {
        for (const char* func : { "S", "M" }) {
            SCOPED_TRACE(std::string("Func ") + func);
            m_h.setProfile("Velmar", "Func", func);
            std::string output;
            Exit e = m_h.runVelmar({ "-h" }, &output);
            ASSERT_TRUE(e.exited);
            EXPECT_EQ(e.code, 1);
            EXPECT_EQ(output,
                "velmar: cannot use the wayland display " + server.waylandDisplay() + ": the compositor offers no "
                    + lacks + "\n");
        }
    }

    VelmarHarness m_h;
    pid_t m_pid = -1;
};

TEST_F(VelmarOnWlroots, EachCompositorScrollsAndMagnifiesOrNamesWhatItLacks)
{
    for (const Row& row : hx::test::rowsToRun(kRows)) {
        SCOPED_TRACE(WlrootsServer::program(row.kind));
        WlrootsServer server(WlrootsServer::Options { row.kind });
        if (!server.running()) {
            ADD_FAILURE() << server.reason();
            continue;
        }
        useCompositor(server);
        if (row.lacks)
            refuses(server, row.lacks);
        else
            scrollsAndMagnifies(server);
        stopServer();
    }
}

} // namespace
