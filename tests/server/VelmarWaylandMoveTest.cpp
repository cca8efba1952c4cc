// velmar moving windows on Wayland, each row against a fresh headless sway:
// a floating window follows the device's motion (its place in sway's tree),
// a tiled one is refused at the grab, and without sway's IPC (the path of
// the other wlroots compositors) every window is, while scrolling at the
// cursor and the magnifier still work.
#include "VelmarHarness.h"

#include "input/DeviceMessages.h"

#include <halvix/host/Screenshot.h>

#include "tests/support/Eventually.h"
#include "tests/support/FileLines.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TableRows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;
using hx::test::eventually;

namespace {

constexpr int Width = 1024;
constexpr int Height = 768;

// A view's frame in sway's tree: its rect with the title bar above, in
// sway's coordinates (origin top left).
struct Frame {
    int x, y, width, height;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

// The numbers of the first object in swaymsg's tree that names the app_id,
// read from the lines swaymsg prints around it.
std::optional<Frame> frameOf(const hx::test::SwayServer& sway, const std::string& appId)
{
    std::string tree = sway.swaymsg({ "-t", "get_tree" });
    std::size_t at = tree.find("\"app_id\": \"" + appId + "\"");
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t open = tree.rfind("\"id\":", at);
    auto number = [&](const char* object, const char* key) {
        std::size_t o = tree.find(std::string("\"") + object + "\": {", open);
        std::size_t k = tree.find(std::string("\"") + key + "\": ", o);
        return std::atoi(tree.c_str() + k + std::strlen(key) + 4);
    };
    int title = number("deco_rect", "height");
    return Frame { number("rect", "x"), number("rect", "y") - title, number("rect", "width"),
        number("rect", "height") + title };
}

class VelmarMovesOnWayland : public testing::Test {
protected:
    void SetUp() override
    {
        m_h.addSystemIni("Display", "Backend", "wayland");
        m_h.setProfile("Velmar", "TwoEnabled", "1");
        m_h.setProfile("Velmar", "Source", "A");
    }
    void TearDown() override
    {
        stopServer();
        for (const char* name : { "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "SWAYSOCK" })
            ::unsetenv(name);
    }
    // velmar's environment: this compositor, with or without sway's IPC.
    void useCompositor(const hx::test::SwayServer& sway, bool withSwaySocket)
    {
        for (const std::string& entry : sway.clientEnvironment(withSwaySocket)) {
            auto eq = entry.find('=');
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        if (!withSwaySocket)
            ::unsetenv("SWAYSOCK");
    }
    // The recorder as a window of sway's; its frame once it is there.
    std::optional<Frame> startRecorder(hx::test::SwayServer& sway, const std::string& appId)
    {
        m_log = m_h.prefix().parent_path() / (appId + ".log");
        sway.startClient({ HX_WL_RECORDER, appId, "3060c0", "300", "200", m_log.string() });
        std::optional<Frame> f;
        eventually([&] { return (f = frameOf(sway, appId)) && f->width > 0; });
        return f;
    }
    void stopServer()
    {
        if (m_pid > 0 && m_h.alive(m_pid)) {
            m_h.runVelmar({ "-q" });
            m_h.waitExit(m_pid, 15s);
        }
        m_pid = -1;
    }
    void startServer(const std::string& func)
    {
        m_h.setProfile("Velmar", "Func", func);
        m_pid = m_h.start({ "-h" });
        ASSERT_TRUE(m_h.waitForOutput(m_pid, "Velmar Mouse Driver Server for Halvix")) << m_h.outputOf(m_pid);
    }
    int beeps(const std::string& tone)
    {
        int n = 0;
        for (const auto& line : m_h.traceEvents("beep"))
            n += line.find(" beep " + tone) != std::string::npos;
        return n;
    }
    // The device's button 1 clicked until the action shows it took it: a
    // click before the turn's windows are attached is dropped.
    bool clickUntil(const std::function<bool()>& taken)
    {
        for (int i = 0; i < 40; ++i) {
            m_h.runHalvix({ "mouse", "click", "1" });
            if (eventually(taken, 600ms))
                return true;
        }
        return false;
    }
    // The virtual position (mp2) of the last device motion the reader
    // posted: where the device has put the window's lower-left corner.
    std::optional<std::pair<int, int>> lastDevicePosition()
    {
        char motion[16];
        std::snprintf(motion, sizeof motion, "0x%04lx", static_cast<unsigned long>(UM_DEVICE_MOTION));
        std::optional<std::pair<int, int>> last;
        for (const auto& line : m_h.traceEvents("post")) {
            std::istringstream in(line);
            std::string ms, pid, thread, event, hwnd, msg, mp1, mp2;
            in >> ms >> pid >> thread >> event >> hwnd >> msg >> mp1 >> mp2;
            if (msg != motion)
                continue;
            unsigned long v = std::stoul(mp2, nullptr, 16);
            last = std::pair<int, int> { std::int16_t(v & 0xFFFF), std::int16_t(v >> 16) };
        }
        return last;
    }

    VelmarHarness m_h;
    pid_t m_pid = -1;
    std::filesystem::path m_log;
};

TEST_F(VelmarMovesOnWayland, AFloatingWindowFollowsTheDeviceATiledOneAndAnyWithoutSwaysIpcAreRefusedAtTheGrab)
{
    struct Row {
        const char* what;
        bool floating;
        bool withSwaySocket;
        bool taken;
    };
    const Row rows[] = {
        { "a floating window under sway's IPC", true, true, true },
        { "a tiled window", false, true, false },
        { "a floating window without sway's IPC", true, false, false },
    };
    for (const Row& row : hx::test::rowsToRun(rows)) {
        SCOPED_TRACE(row.what);
        hx::test::SwayServer sway(
            { Width, Height, 240, { "for_window [app_id=\"^float\"] floating enable", "gaps outer 20" } });
        if (!sway.running())
            GTEST_SKIP() << sway.reason();
        std::string appId = row.floating ? "float-rec" : "tiled-rec";
        std::optional<Frame> before = startRecorder(sway, appId);
        ASSERT_TRUE(before) << "the recorder's window never showed";
        // Smaller than the screen (the gaps see to it for a tiled one), so
        // that only the display's word refuses it.
        ASSERT_LT(before->width, Width);
        ASSERT_LT(before->height, Height);
        sway.swaymsg({ "seat seat0 cursor set " + std::to_string(before->x + before->width / 2) + " "
            + std::to_string(before->y + before->height / 2) });
        useCompositor(sway, row.withSwaySocket);
        ASSERT_NO_FATAL_FAILURE(startServer("V"));
        // The trace goes on from row to row.
        int taken = beeps("1000 20");
        int refused = beeps("1000 100");

        if (!row.taken) {
            EXPECT_TRUE(clickUntil([&] { return beeps("1000 100") > refused; })) << "refused";
            const std::string said = "velmar: the wayland display has no window geometry here; windows cannot be moved";
            EXPECT_EQ(m_h.outputOf(m_pid).find(said) != std::string::npos, !row.withSwaySocket) << m_h.outputOf(m_pid);
            EXPECT_EQ(beeps("1000 20"), taken) << "never taken";
            m_h.runHalvix({ "mouse", "move", "30", "-20" });
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(frameOf(sway, appId), before) << "it stays where it was";
            stopServer();
            continue;
        }
        ASSERT_TRUE(clickUntil([&] { return beeps("1000 20") > taken; })) << "taken";
        ASSERT_TRUE(m_h.feedMotionUntil(6, -3, [&] {
            auto now = frameOf(sway, appId);
            return now && now->x > before->x + 30;
        })) << "it never followed the device";
        // Its frame's outer lower-left corner is where the device put it,
        // and its size is what it was.
        EXPECT_TRUE(eventually([&] {
            auto pos = lastDevicePosition();
            auto now = frameOf(sway, appId);
            return pos && now && now->x == pos->first && Height - (now->y + now->height) == pos->second
                && now->width == before->width && now->height == before->height;
        })) << "the corner is not where the device put it";
        stopServer();
    }
}

TEST_F(VelmarMovesOnWayland, WithoutSwaysIpcTheWheelReachesTheWindowUnderTheCursorAndTheLensShows)
{
    hx::test::SwayServer sway;
    if (!sway.running())
        GTEST_SKIP() << sway.reason();
    std::optional<Frame> at = startRecorder(sway, "tiled-rec");
    ASSERT_TRUE(at);
    sway.swaymsg({ "seat seat0 cursor set 512 400" });
    useCompositor(sway, false);
    ASSERT_NO_FATAL_FAILURE(startServer("S"));
    ASSERT_TRUE(m_h.feedMotionUntil(0, -6, [&] {
        for (const std::string& line : hx::test::fileLines(m_log))
            if (line.rfind("axis vertical ", 0) == 0)
                return true;
        return false;
    })) << "no wheel click reached the window under the cursor";

    // The screen without the lens, then with it: the lens is the only thing
    // that can change a screen of one still window.
    auto shot = [&](const std::string& name) {
        std::filesystem::path file = m_h.prefix().parent_path() / name;
        hx::ScreenImage image;
        bool read = m_h.runHalvix({ "screenshot", file.string() }).code == 0 && hx::readPng(file.string(), image);
        return read ? std::optional<hx::ScreenImage>(image) : std::nullopt;
    };
    std::optional<hx::ScreenImage> without = shot("without.png");
    ASSERT_TRUE(without);
    stopServer();
    ASSERT_NO_FATAL_FAILURE(startServer("M"));
    // The lens starts off the screen, as on every display, until the device
    // moves it.
    EXPECT_TRUE(m_h.feedMotionUntil(4, 4, [&] {
        std::optional<hx::ScreenImage> with = shot("with.png");
        if (!with || with->pixels.size() != without->pixels.size())
            return false;
        std::size_t changed = 0;
        for (std::size_t i = 0; i < with->pixels.size(); ++i)
            changed += with->pixels[i] != without->pixels[i];
        return changed >= 100;
    })) << "the lens never showed on the screen";
}

} // namespace
