// velmar's lens under the compositing managers users run, each with shadows
// and one with fades: at rest after a move, held for a second (long enough
// for a fade to end), and after a retake of what lies under it, the lens
// shows the screen under it enlarged, and neither its own shadow nor a
// fading ghost of itself; and exactly so with no compositing manager. Each
// row a fresh X server, manager and velmar, the rows at once (each mostly
// waits); the first row, shadows and fades together, is the one the
// sanitizer run takes.
#include "VelmarHarness.h"
#include "XView.h"

#include "tests/support/Eventually.h"
#include "tests/support/TableRows.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace velmar::test;
using namespace std::chrono_literals;
using hx::test::Compositor;
using hx::test::eventually;

namespace {

constexpr int Width = 800;
constexpr int Height = 600;
constexpr int Lens = 100;
// The picture inside the lens's one-pixel edge.
constexpr int Inside = (Lens - 2) * (Lens - 2);
// What may differ, one pixel in a hundred: a compositing manager may round
// a blend where two colours meet either way.
constexpr int Allowed = Inside / 100;

const Compositor kRows[] = {
    Compositor::PicomFades,
    Compositor::PicomShadows,
    Compositor::XcompmgrShadows,
    Compositor::None,
};

// Fed until the lens has gone this far from where it rested (X's y, as the
// device's, runs down), so that it always ends over the four colours.
struct Move {
    int dx, dy;
    int farX, farY;
};

const Move kMoves[] = {
    { 4, 0, 60, 0 },
    { 0, 4, 0, 80 },
    { -4, 0, -160, 0 },
    { 0, -4, 0, -120 },
    { 4, 4, 80, 40 },
};

bool wentFar(const Geometry& from, const Geometry& now, const Move& m)
{
    auto far = [](int moved, int wanted) { return wanted == 0 || (wanted > 0 ? moved >= wanted : moved <= wanted); };
    return far(now.x - from.x, m.farX) && far(now.y - from.y, m.farY);
}

class LensRow {
public:
    explicit LensRow(Compositor cm)
        : m_server(hx::test::XvfbServer::Options { Width, Height, 24, false })
        , m_cm(cm)
    {
    }
    ~LensRow()
    {
        if (m_velmar > 0 && m_h.alive(m_velmar)) {
            m_h.runVelmar({ "-q" });
            m_h.waitExit(m_velmar, 15s);
        }
    }

    // The server and the manager; false (with why) where either is missing.
    bool startServer(std::string& why)
    {
        if (m_server.running() && (m_cm == Compositor::None || m_server.startCompositor(m_cm) > 0))
            return true;
        why = m_server.reason();
        return false;
    }

    // Four coloured windows meeting at (400, 300), the screen taken once it
    // keeps still, then velmar and its lens; "" or what failed.
    std::string startScene()
    {
        m_view = std::make_unique<XView>(m_server.display());
        m_view->movePointer(5, 5);
        const char* colours[] = { "cc2200", "0033cc", "22aa44", "ddcc00" };
        for (int i = 0; i < 4; ++i)
            m_server.startClient(
                { HX_RECORDER, std::to_string(200 + 200 * (i % 2)), std::to_string(100 + 200 * (i / 2)), "200", "200",
                    colours[i], (m_h.prefix().parent_path() / ("recorder" + std::to_string(i))).string() });
        if (!eventually([&] { return m_view->mapped(false).size() == 4; }))
            return "the four windows did not come up";
        // A compositing manager fades new windows in: the reference is the
        // screen once it has kept still for half a second.
        const Geometry all { 0, 0, Width, Height };
        m_screen = m_view->pixels(all);
        auto stillSince = std::chrono::steady_clock::now();
        bool still = eventually(
            [&] {
                std::vector<std::uint32_t> now = m_view->pixels(all);
                if (now != m_screen) {
                    m_screen = std::move(now);
                    stillSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - stillSince > 500ms;
            },
            20s, 50ms);
        if (!still)
            return "the screen did not keep still";
        m_h.addSystemIni("Display", "Backend", "x11");
        m_h.setProfile("Velmar", "TwoEnabled", "1");
        m_h.setProfile("Velmar", "Source", "A");
        m_h.setProfile("Velmar", "Func", "M");
        m_velmar = m_h.start({ "-h" }, { "DISPLAY=" + m_server.display() });
        if (!m_h.waitForBanner(m_velmar))
            return "velmar did not start: " + m_h.outputOf(m_velmar);
        // The lens: our one undecorated window of its size, off the screen
        // until the device first moves it.
        bool found = eventually([&] {
            for (const auto& [w, g] : m_view->mapped(true))
                if (g.width == Lens && g.height == Lens)
                    m_lens = w;
            return m_lens != XCB_WINDOW_NONE;
        });
        if (!found)
            return "no lens";
        m_view->watch(m_lens);
        // The first motion brings it onto the screen.
        if (!m_h.feedMotionUntil(4, 0, [&] { return lens().has_value(); }))
            return "the lens did not come onto the screen";
        m_at = *lens();
        return "";
    }

    // Carries the lens by m; then the pixels of it at rest that are not the
    // screen below, -1 when it did not get there.
    int moveAndCount(const Move& m)
    {
        Geometry from = m_at;
        bool moved = m_h.feedMotionUntil(m.dx, m.dy, [&] {
            std::optional<Geometry> now = lens();
            return now && wentFar(from, *now, m);
        });
        return moved ? countAtRest() : -1;
    }

    // A click of the ordinary mouse on the lens, which retakes what lies
    // under it 600 ms later (hiding itself meanwhile); then the same count.
    int retakeAndCount()
    {
        m_view->changed();
        m_view->movePointer(m_at.x + Lens / 2, m_at.y + Lens / 2);
        m_view->click(1);
        m_view->movePointer(5, 5);
        return eventually([&] { return m_view->changed(); }, 5s, 10ms) ? countAtRest() : -1;
    }

    const Geometry& at() const { return m_at; }

private:
    std::optional<Geometry> lens()
    {
        for (const auto& [w, g] : m_view->mapped(true))
            if (w == m_lens && g.x >= 0 && g.y >= 0 && g.x + g.width <= Width && g.y + g.height <= Height)
                return g;
        return std::nullopt;
    }

    // Waits until nothing of the lens has changed for a second (its own
    // moves, a retake), then counts the pixels of its picture that are not
    // the screen below enlarged twice about its centre.
    int countAtRest()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto quietSince = std::chrono::steady_clock::now();
            bool quiet = eventually(
                [&] {
                    if (m_view->changed())
                        quietSince = std::chrono::steady_clock::now();
                    return std::chrono::steady_clock::now() - quietSince >= 1s;
                },
                20s, 10ms);
            std::optional<Geometry> now = lens();
            if (!quiet || !now)
                return -1;
            std::vector<std::uint32_t> shown = m_view->pixels(*now);
            // A retake began meanwhile: this is not the picture at rest.
            if (m_view->changed() || shown.size() != std::size_t(Lens * Lens))
                continue;
            m_at = *now;
            return wrongPixels(shown);
        }
        return -1;
    }

    int wrongPixels(const std::vector<std::uint32_t>& shown) const
    {
        int wrong = 0;
        for (int r = 1; r < Lens - 1; ++r)
            for (int c = 1; c < Lens - 1; ++c) {
                std::size_t below = std::size_t(m_at.y + 25 + r / 2) * Width + std::size_t(m_at.x + 25 + c / 2);
                wrong += shown[std::size_t(r) * Lens + std::size_t(c)] != m_screen[below];
            }
        return wrong;
    }

    // Destroyed in reverse: velmar (the harness) before the X server and
    // the clients it stops by their pids.
    hx::test::XvfbServer m_server;
    VelmarHarness m_h;
    Compositor m_cm;
    std::unique_ptr<XView> m_view;
    std::vector<std::uint32_t> m_screen;
    xcb_window_t m_lens = XCB_WINDOW_NONE;
    Geometry m_at;
    pid_t m_velmar = -1;
};

void runRow(Compositor cm, std::string& missing)
{
    SCOPED_TRACE(hx::test::nameOf(cm));
    LensRow row(cm);
    if (!row.startServer(missing))
        return;
    std::string failed = row.startScene();
    ASSERT_EQ(failed, "");
    auto check = [&](int wrong, const std::string& where) {
        ASSERT_GE(wrong, 0) << where << ": the lens came to no rest";
        EXPECT_LE(wrong, Allowed) << where << " at " << row.at().x << "," << row.at().y << ": " << wrong << " of "
                                  << Inside << " pixels are not the screen below";
    };
    int position = 0;
    for (const Move& m : kMoves)
        check(row.moveAndCount(m), "position " + std::to_string(++position));
    check(row.retakeAndCount(), "after a retake");
}

TEST(VelmarX11Compositor, TheLensAtRestShowsTheScreenBelowEnlargedNotItsShadowNorAFadingGhost)
{
    std::span<const Compositor> rows = hx::test::rowsToRun(kRows);
    std::vector<std::string> missing(rows.size());
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < rows.size(); ++i)
        running.emplace_back(runRow, rows[i], std::ref(missing[i]));
    for (std::thread& t : running)
        t.join();
    std::string skipped;
    for (const std::string& why : missing)
        skipped += why.empty() ? "" : why + "; ";
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

} // namespace
