// velmar on a real X server ([Display] Backend=x11): each action end to end
// on a private Xvfb with real clients (xterm, xlogo) and the tests' own
// recorder, the second device fed with "halvix mouse", the ordinary pointer
// moved with XTEST; and the faults: no server, a client that goes, the
// server killed; a screen made smaller and larger again while it runs.
#include "VelmarHarness.h"
#include "XView.h"
#include "input/DeviceMessages.h"
#include "tests/support/TracedPosts.h"

#include "tests/support/Eventually.h"
#include "tests/support/FileLines.h"
#include "tests/support/RandrScreen.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace velmar::test;
using namespace std::chrono_literals;
using hx::test::eventually;

namespace {

constexpr int Width = 800;
constexpr int Height = 600;

class VelmarOnX11 : public testing::Test {
protected:
    explicit VelmarOnX11(bool withWindowManager = false)
        : m_server(hx::test::XvfbServer::Options { Width, Height, 24, withWindowManager })
    {
    }
    void SetUp() override
    {
        if (!m_server.running())
            GTEST_SKIP() << m_server.reason();
        ::setenv("DISPLAY", m_server.display().c_str(), 1);
        m_view = std::make_unique<XView>(m_server.display());
        m_h.addSystemIni("Display", "Backend", "x11");
        m_h.setProfile("Velmar", "TwoEnabled", "1");
        m_h.setProfile("Velmar", "Source", "A");
    }
    void TearDown() override
    {
        if (m_pid > 0 && m_h.alive(m_pid)) {
            m_h.runVelmar({ "-q" });
            m_h.waitExit(m_pid, 15s);
        }
        for (const auto& log : m_logs)
            std::filesystem::remove(log);
        ::unsetenv("DISPLAY");
    }
    void startServer(const std::string& func)
    {
        m_h.setProfile("Velmar", "Func", func);
        m_pid = m_h.start({ "-h" });
        ASSERT_TRUE(m_h.waitForBanner(m_pid)) << m_h.outputOf(m_pid);
    }
    std::filesystem::path startRecorder(int x, int y, int w, int h, const char* colour)
    {
        std::filesystem::path log = m_h.prefix().parent_path() / ("recorder-" + std::to_string(m_logs.size()) + ".log");
        std::ofstream(log).flush();
        m_logs.push_back(log);
        m_server.startClient({ HX_RECORDER, std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h),
            colour, log.string() });
        return log;
    }
    // Waits until the recorder has had nothing new for longer than the
    // reader's idle poll (500 ms): the clicks of the last motion are in.
    static void settle(const std::filesystem::path& log)
    {
        std::size_t seen = lines(log).size();
        auto quietSince = std::chrono::steady_clock::now();
        eventually([&] {
            std::size_t now = lines(log).size();
            if (now != seen) {
                seen = now;
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > 700ms;
        });
    }
    static std::vector<std::string> lines(const std::filesystem::path& log) { return hx::test::fileLines(log); }
    // A client's window once it is mapped at its size (and where it is).
    std::optional<Geometry> clientWindow(int width, int height)
    {
        std::optional<Geometry> found;
        eventually([&] {
            for (const auto& [w, g] : m_view->mapped(false))
                if (g.width >= width && g.height >= height && g.width < Width)
                    found = g;
            return found.has_value();
        });
        return found;
    }
    std::optional<Geometry> geometryOf(int width, int height)
    {
        for (const auto& [w, g] : m_view->mapped(false))
            if (g.width == width && g.height == height)
                return g;
        return std::nullopt;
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
    int beeps(const std::string& tone)
    {
        int n = 0;
        for (const auto& line : m_h.traceEvents("beep"))
            n += line.find(" beep " + tone) != std::string::npos;
        return n;
    }
    // The position (low and high 16 bits of mp2) of the last motion message
    // the reader posted: the device's virtual pointer.
    std::optional<std::pair<int, int>> lastDevicePosition()
    {
        std::optional<std::pair<int, int>> last;
        for (const hx::test::TracedPost& post : hx::test::tracedPosts(m_h.traceFile(), UM_DEVICE_MOTION))
            last = std::pair<int, int> { post.mp2Low(), post.mp2High() };
        return last;
    }

    hx::test::XvfbServer m_server;
    VelmarHarness m_h;
    std::unique_ptr<XView> m_view;
    std::vector<std::filesystem::path> m_logs;
    pid_t m_pid = -1;
};

TEST_F(VelmarOnX11, NoXServerEndsAStartingServerWithOneLineWhileStopAndResetNeedNone)
{
    ::setenv("DISPLAY", ":4999", 1);
    std::string output;
    Exit e = m_h.runVelmar({ "-h" }, &output);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(output.find(":4999"), std::string::npos) << output;
    EXPECT_EQ(output.find("Velmar Mouse Driver Server"), std::string::npos) << "nothing started: " << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    for (const char* option : { "-q", "-i" }) {
        Exit stop = m_h.runVelmar({ option }, &output);
        EXPECT_TRUE(stop.exited && stop.code == 0) << option << ": " << output;
    }
}

TEST_F(VelmarOnX11, ScrollingTurnsTheDevicesMotionIntoWheelClicksForTheApplicationUnderThePointer)
{
    auto log = startRecorder(420, 320, 300, 200, "66aa33");
    m_server.startClient(
        { "xterm", "-geometry", "60x20+10+10", "-sl", "5000", "-e", "sh", "-c", "seq 1 3000; exec sleep 600" });
    std::optional<Geometry> term;
    ASSERT_TRUE(eventually([&] {
        for (const auto& [w, g] : m_view->mapped(false))
            if (g.x == 10 && g.y == 10 && g.width > 300)
                term = g;
        return term.has_value();
    }));
    startServer("S");

    // Sideways on the recorder (xterm has no horizontal scrolling): right
    // is button 7, left 6; up is 4, down 5.
    m_view->movePointer(570, 420);
    struct Case {
        int dx, dy;
        const char* button;
    };
    std::string previous;
    for (const Case& c : { Case { 8, 0, "7" }, Case { -8, 0, "6" }, Case { 0, -8, "4" }, Case { 0, 8, "5" } }) {
        std::size_t before = lines(log).size();
        auto clicksOf = [&](const std::string& button) {
            std::size_t n = 0;
            for (const auto& line : lines(log))
                n += line.rfind("release " + button + " ", 0) == 0;
            return n;
        };
        std::size_t had = clicksOf(c.button);
        ASSERT_TRUE(m_h.feedMotionUntil(c.dx, c.dy, [&] { return clicksOf(c.button) > had; }))
            << "move " << c.dx << " " << c.dy;
        settle(log);
        // Clicks of the motion before may still come first (the reader
        // sums what is fed between two reads); then only this motion's.
        std::vector<std::string> got = lines(log);
        std::size_t i = before;
        while (i < got.size() && !previous.empty() && got[i].find(" " + previous + " ") == got[i].find(' '))
            ++i;
        for (std::size_t k = i; k < got.size(); ++k) {
            std::string kind = (k - i) % 2 == 0 ? "press " : "release ";
            EXPECT_EQ(got[k].rfind(kind + c.button + " ", 0), 0u) << "move " << c.dx << " " << c.dy << ": " << got[k];
        }
        previous = c.button;
    }

    // xterm at its bottom: moving up scrolls it back, moving down as far
    // brings the bottom back.
    Geometry inside { term->x + 10, term->y + 10, 200, 150 };
    std::vector<std::uint32_t> bottom = m_view->pixels(inside);
    m_view->movePointer(term->x + 100, term->y + 100);
    ASSERT_TRUE(m_h.feedMotionUntil(0, -6, [&] { return m_view->pixels(inside) != bottom; }));
    ASSERT_TRUE(m_h.feedMotionUntil(0, 12, [&] { return m_view->pixels(inside) == bottom; }));
}

TEST_F(VelmarOnX11, TheLensShowsTheScreenUnderItEnlargedAndPassesAClickToTheApplicationBelow)
{
    auto red = startRecorder(300, 150, 150, 300, "cc2200");
    auto blue = startRecorder(450, 150, 150, 300, "0033cc");
    ASSERT_TRUE(clientWindow(150, 300));
    eventually([&] { return m_view->mapped(false).size() >= 2; });
    Geometry all { 0, 0, Width, Height };
    std::vector<std::uint32_t> screen = m_view->pixels(all);
    startServer("M");
    // The lens: our only undecorated window of 100 x 100 wholly on the
    // screen, carried by the device over the two recorders.
    m_view->movePointer(5, 5);
    auto lens = [&]() -> std::optional<Geometry> {
        for (const auto& [w, g] : m_view->mapped(true))
            if (g.width == 100 && g.height == 100 && g.x >= 300 && g.x + 100 <= 600 && g.y >= 150 && g.y + 100 <= 450)
                return g;
        return std::nullopt;
    };
    // Fed in small steps, and only until the lens is over the recorders at
    // all: motion fed before it was seen there is still on its way and
    // carries it on, the farther the faster the machine; sent on to x 400 it
    // came to rest past the recorders' end.
    ASSERT_TRUE(m_h.feedMotionUntil(2, 0, [&] { return lens().has_value(); }));
    // Motion fed before the lens got there may still be on its way: the lens
    // is where it stays once it has kept still for longer than the reader's
    // idle poll (500 ms).
    std::optional<Geometry> at = lens();
    auto stillSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] {
        std::optional<Geometry> now = lens();
        if (now != at) {
            at = now;
            stillSince = std::chrono::steady_clock::now();
        }
        return at && std::chrono::steady_clock::now() - stillSince > 700ms;
    })) << "the lens came to rest";
    // Magnified twice about its centre: lens column c shows the screen's
    // column x + 25 + c / 2 (the one-pixel edge aside).
    auto expected = [&](int c, int r) { return screen[std::size_t(at->y + 25 + r / 2) * Width + at->x + 25 + c / 2]; };
    EXPECT_TRUE(eventually([&] {
        std::vector<std::uint32_t> shown = m_view->pixels(*at);
        if (shown.size() != 100 * 100)
            return false;
        for (int r = 1; r < 99; ++r)
            for (int c = 1; c < 99; ++c)
                if (shown[std::size_t(r) * 100 + c] != expected(c, r))
                    return false;
        return true;
    })) << "lens at "
        << at->x << "," << at->y;

    // A click of the ordinary mouse on the lens at (20, 30) from its top
    // left: exactly one press and release at the screen point it shows
    // there, in the recorder that lies there.
    const int lx = 20, ly = 30;
    m_view->movePointer(at->x + lx, at->y + ly);
    m_view->click(1);
    int hostBottom = Height - (at->y + 100);
    int tx = at->x + 25 + lx / 2;
    int ty = Height - 1 - (hostBottom + 25 + (99 - ly) / 2);
    bool inBlue = tx >= 450;
    const auto& below = inBlue ? blue : red;
    std::string where = std::to_string(tx - (inBlue ? 450 : 300)) + " " + std::to_string(ty - 150);
    ASSERT_TRUE(eventually([&] { return lines(below).size() >= 2; }, 10s)) << m_h.outputOf(m_pid);
    settle(below);
    EXPECT_EQ(lines(below), (std::vector<std::string> { "press 1 " + where, "release 1 " + where }));
    EXPECT_TRUE(lines(inBlue ? red : blue).empty());
    EXPECT_EQ(m_view->pointer(), (std::pair<int, int> { at->x + lx, at->y + ly })) << "the pointer stays with the user";
}

TEST_F(VelmarOnX11, MovingTakesTheWindowUnderThePointerAndRefusesAScreenWideOne)
{
    m_server.startClient({ "xlogo", "-geometry", "120x120+200+200" });
    ASSERT_TRUE(clientWindow(120, 120));
    startServer("V");
    m_view->movePointer(260, 260);
    m_h.runHalvix({ "mouse", "click", "1" });
    ASSERT_TRUE(clickUntil([&] { return beeps("1000 20") >= 1; })) << "taken";
    std::optional<Geometry> before = geometryOf(122, 122);
    ASSERT_TRUE(before);
    // One motion event without motion: the window stays.
    m_h.runHalvix({ "mouse", "move", "0", "0" });
    m_view->sync();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(geometryOf(122, 122), before);
    // Motion: the window's lower-left corner follows the device's pointer.
    ASSERT_TRUE(m_h.feedMotionUntil(6, -3, [&] {
        auto now = geometryOf(122, 122);
        return now && now->x > before->x + 30;
    }));
    EXPECT_TRUE(eventually([&] {
        auto pos = lastDevicePosition();
        auto now = geometryOf(122, 122);
        return pos && now && now->x == pos->first && Height - (now->y + now->height) == pos->second;
    }));

    // A window as wide as the screen is not taken.
    m_server.startClient({ "xlogo", "-geometry", "798x100+0+480" });
    ASSERT_TRUE(eventually([&] { return geometryOf(800, 102).has_value(); }));
    m_view->movePointer(400, 530);
    int taken = beeps("1000 20");
    EXPECT_TRUE(clickUntil([&] { return beeps("1000 100") >= 1; })) << "refused";
    EXPECT_EQ(beeps("1000 20"), taken);
}

// The screen's size changed for real (RandR, as `xrandr --fb` changes it)
// while the lens runs: the next turn, begun by the change itself, bounds
// the device by the new screen, so the lens pushed up and right stops with
// its lower-left corner on the last column and row; once the screen has
// its size back, at that screen's corner again.
TEST_F(VelmarOnX11, ANewScreenSizeBoundsTheLensFromTheNextTurn)
{
    hx::test::RandrScreen screen(m_view->connection());
    ASSERT_TRUE(screen.usable()) << screen.reason();
    startServer("M");
    auto turns = [&] {
        std::size_t n = 0;
        for (const auto& line : m_h.traceEvents("mouse"))
            n += line.find("mouse open") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(eventually([&] { return turns() >= 1; }));
    for (std::pair<int, int> size : { std::pair { 640, 480 }, std::pair { Width, Height } }) {
        auto [width, height] = size;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::size_t before = turns();
        ASSERT_TRUE(screen.resize(width, height)) << screen.reason();
        ASSERT_TRUE(eventually([&] { return turns() > before; })) << "the next turn begins";
        auto lensAtTheCorner = [&] {
            for (const auto& [w, g] : m_view->mapped(true))
                if (g == Geometry { width - 1, 1 - 100, 100, 100 })
                    return true;
            return false;
        };
        EXPECT_TRUE(m_h.feedMotionUntil(40, -40, lensAtTheCorner)) << m_h.outputOf(m_pid);
        auto pos = lastDevicePosition();
        ASSERT_TRUE(pos);
        EXPECT_EQ(*pos, (std::pair<int, int> { width - 1, height - 1 }));
    }
}

TEST_F(VelmarOnX11, AClientThatEndsWhileItsWindowIsHeldIsLetGo)
{
    pid_t logo = m_server.startClient({ "xlogo", "-geometry", "120x120+200+200" });
    ASSERT_TRUE(clientWindow(120, 120));
    startServer("V");
    m_view->movePointer(260, 260);
    ASSERT_TRUE(clickUntil([&] { return beeps("1000 20") >= 1; }));
    m_server.stopClient(logo);
    ASSERT_TRUE(m_h.feedMotionUntil(6, 0, [&] { return beeps("1000 100") >= 1; })) << "the failed move lets go";
    EXPECT_TRUE(m_h.alive(m_pid));
}

TEST_F(VelmarOnX11, TheXServerGoingAwayIsAShutdownThatSavesTheSettings)
{
    startServer("S");
    m_view->movePointer(100, 100);
    m_h.runHalvix({ "mouse", "move", "5", "5" });
    std::size_t writes = m_h.traceEvents("prf-write").size();
    m_server.kill();
    Exit e = m_h.waitExit(m_pid, 15s);
    ASSERT_TRUE(e.exited) << "no hang";
    EXPECT_EQ(e.code, 0) << m_h.outputOf(m_pid);
    EXPECT_GT(m_h.traceEvents("prf-write").size(), writes) << "the settings were saved";
    m_pid = -1;
}

class VelmarOnX11WithWindowManager : public VelmarOnX11 {
protected:
    VelmarOnX11WithWindowManager()
        : VelmarOnX11(true)
    {
    }
};

TEST_F(VelmarOnX11WithWindowManager, TheFrameMovesByTheDevicesMotionWithoutJumpingByItsDecoration)
{
    m_server.startClient({ "xlogo", "-geometry", "120x120+200+200" });
    // The window manager's frame: larger than the client.
    std::optional<Geometry> frame = clientWindow(121, 121);
    ASSERT_TRUE(frame);
    ASSERT_GT(frame->height, 122) << "decorated";
    startServer("V");
    m_view->movePointer(frame->x + frame->width / 2, frame->y + frame->height / 2);
    ASSERT_TRUE(clickUntil([&] { return beeps("1000 20") >= 1; }));
    m_h.runHalvix({ "mouse", "move", "0", "0" });
    m_view->sync();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(geometryOf(frame->width, frame->height), frame) << "a zero motion moves nothing";
    ASSERT_TRUE(m_h.feedMotionUntil(6, 3, [&] {
        auto now = geometryOf(frame->width, frame->height);
        return now && now->x > frame->x + 30;
    }));
    EXPECT_TRUE(eventually([&] {
        auto pos = lastDevicePosition();
        auto now = geometryOf(frame->width, frame->height);
        return pos && now && now->x == pos->first && Height - (now->y + now->height) == pos->second;
    })) << "the frame's outer corner is where the device put it";
}

} // namespace
