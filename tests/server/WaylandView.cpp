/*
 * Captures the compositor's screen, waits for it to come to rest, and compares captures to find
 * and check a lens drawn over it. Everything rests on pixels(): steady() and settled() repeat it
 * until captures agree, lens() compares a whole-screen capture with an earlier one, bringLens()
 * steers by what lens() finds, and lensShows() checks the enlarged content. The constructor sets
 * up the connection, the outputs and the screen copy in that order; when that fails, pixels()
 * returns an empty vector, which the waits never accept as a result.
 */
#include "WaylandView.h"

#include "tests/support/Eventually.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace velmar::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

WaylandView::WaylandView()
{
    std::string error;
    m_c = hx::wayland::WaylandConnection::open(error);
    // The screen copy is made only when both the connection and the outputs are there, so ready()
    // answers for all three.
    if (m_c && m_outputs.read(*m_c, error))
        m_copy = std::make_unique<hx::wayland::ScreenCopy>(*m_c, m_outputs);
}

// Members go in reverse order of declaration, so the pointer and the screen copy are destroyed
// before the connection they were made on.
WaylandView::~WaylandView() = default;

std::vector<std::uint32_t> WaylandView::pixels(const Rect& r)
{
    std::vector<std::uint32_t> bottomUp(std::size_t(r.width) * std::size_t(r.height));
    // The host rectangle counts y from the bottom. On a screen 600 high, y 100 and height 50
    // become 450 to 500.
    RECTL host { r.x, height() - (r.y + r.height), r.x + r.width, height() - r.y };
    if (!m_copy || !m_copy->read(host, bottomUp.data()))
        return {};
    std::vector<std::uint32_t> out(bottomUp.size());
    // The capture has its bottom row first, so row 0 of the result is taken from the last row
    // read.
    for (int row = 0; row < r.height; ++row)
        std::memcpy(out.data() + std::size_t(row) * std::size_t(r.width),
            bottomUp.data() + std::size_t(r.height - 1 - row) * std::size_t(r.width), std::size_t(r.width) * 4);
    return out;
}

std::vector<std::uint32_t> WaylandView::steady(const Rect& r)
{
    std::vector<std::uint32_t> last = pixels(r);
    std::vector<std::uint32_t> now;
    hx::test::eventually([&] {
        std::this_thread::sleep_for(20ms);
        now = pixels(r);
        bool same = !now.empty() && now == last;
        // Kept on every round, so when the limit passes the caller gets the latest capture, steady
        // or not, and an empty one if that capture failed.
        last = now;
        return same;
    });
    return last;
}

std::vector<std::uint32_t> WaylandView::settled(const Rect& r)
{
    std::vector<std::uint32_t> shown;
    bool done = hx::test::eventually([&] {
        shown = steady(r);
        std::this_thread::sleep_for(300ms);
        // A single colour counts as not yet drawn. The capture after the pause must equal the one
        // before it, or the wait starts over.
        return !shown.empty() && std::set<std::uint32_t>(shown.begin(), shown.end()).size() > 1 && pixels(r) == shown;
    });
    return done ? shown : std::vector<std::uint32_t> {};
}

void WaylandView::cursorTo(int x, int y)
{
    if (!m_c)
        return;
    if (!m_pointer)
        m_pointer = std::make_unique<hx::wayland::VirtualPointer>(*m_c, m_outputs);
    m_pointer->moveTo(x, y);
    wl_event_queue* queue = wl_display_create_queue(m_c->get());
    m_c->roundTrip(queue);
    wl_event_queue_destroy(queue);
}

std::optional<Rect> WaylandView::lens(const std::vector<std::uint32_t>& before, const Rect& within)
{
    std::vector<std::uint32_t> now = pixels(screen());
    // A failed capture is empty and so differs in size from a full `before`; the indexes below
    // need two captures of the same whole screen.
    if (now.size() != before.size())
        return std::nullopt;
    // The bounds start inside out, so the first differing pixel sets all four, and right stays -1
    // when nothing differs.
    int left = width(), top = height(), right = -1, bottom = -1;
    for (int y = within.y; y < within.y + within.height; ++y)
        for (int x = within.x; x < within.x + within.width; ++x)
            if (now[std::size_t(y) * std::size_t(width()) + std::size_t(x)]
                != before[std::size_t(y) * std::size_t(width()) + std::size_t(x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    return Rect { left, top, right - left + 1, bottom - top + 1 };
}

std::optional<Rect> WaylandView::bringLens(const std::vector<std::uint32_t>& before, const Rect& within, int size,
    const Rect& corner, const std::function<void(int, int)>& move)
{
    std::optional<Rect> at;
    // Each call also measures `at` afresh, and the loop below takes its next step from that.
    auto placed = [&] {
        at = lens(before, within);
        return at && at->width == size && at->height == size && at->x >= corner.x && at->x <= corner.x + corner.width
            && at->y >= corner.y && at->y <= corner.y + corner.height;
    };
    // Half the way to the corner's middle at each feed, at most a quarter of
    // the lens: each feed is a program run, slow under the sanitizers, and a
    // lens that shows up far away gets there in a few of them rather than in
    // a step of two pixels each; the bound keeps small what a lens measured
    // before the last feeds reached it overshoots by.
    auto toward = [&](int from, int to) {
        // With size 64, going from 100 to 300 gives half 100, cut to 16; from 100 to 101 half is
        // 0, so the last pixel is returned whole and the approach does not stall.
        int half = (to - from) / 2;
        return half != 0 ? std::clamp(half, -size / 4, size / 4) : to - from;
    };
    const int midX = corner.x + corner.width / 2, midY = corner.y + corner.height / 2;
    auto deadline = Clock::now() + 30s;
    while (!placed() && Clock::now() < deadline) {
        // While no lens is seen there is no position to steer from, so a small fixed motion is
        // fed.
        int dx = !at ? 4 : toward(at->x, midX);
        int dy = !at ? 4 : toward(at->y, midY);
        move(dx, dy);
    }
    if (!placed())
        return std::nullopt;
    // Motion fed before may still be on its way: the lens is measured once
    // it has kept still for longer than the reader's idle poll.
    std::optional<Rect> rest = lens(before, within);
    auto stillSince = Clock::now();
    bool still = hx::test::eventually([&] {
        std::optional<Rect> now = lens(before, within);
        if (now != rest) {
            rest = now;
            // Any change, the lens vanishing included, starts the 700 ms again.
            stillSince = Clock::now();
        }
        return rest && Clock::now() - stillSince > 700ms;
    });
    return still ? rest : std::nullopt;
}

bool WaylandView::lensShows(const std::vector<std::uint32_t>& before, const Rect& at, int size,
    const std::function<int(const Rect&, int)>& sourceRow)
{
    return hx::test::eventually([&] {
        std::vector<std::uint32_t> shown = pixels(at);
        if (shown.size() != std::size_t(size) * std::size_t(size))
            return false;
        // With size 64 and at.x 100, lens columns 2 and 3 both expect screen column 100 + 16 + 1 =
        // 117, so each source pixel is seen twice.
        for (int r = 1; r < size - 1; ++r)
            for (int c = 1; c < size - 1; ++c)
                if (shown[std::size_t(r) * std::size_t(size) + std::size_t(c)]
                    != before[std::size_t(sourceRow(at, r)) * std::size_t(width())
                        + std::size_t(at.x + size / 4 + c / 2)])
                    return false;
        return true;
    });
}

} // namespace velmar::test
