// Audible beeps on the X11 display: with [System] Beep=audible, DosBeep rings
// the X bell with the beep's own pitch and duration, so that beeps can be
// told apart, and the bell's settings are given back afterwards; silent by
// default. XKB's bell notification shows each ring as the server rang it.
#include "tests/host/x11/X11World.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/Beeps.h>
#include <halvix/kernel.h>

#include <gtest/gtest.h>
// The XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <thread>

namespace {

using x11test::X11World;

hx::test::TemporaryPrefix prefix;

struct Ring {
    int pitch, duration;
    bool operator==(const Ring&) const = default;
};

// A connection of the test's own that hears of every ring of the core
// keyboard's bell.
class BellListener {
public:
    explicit BellListener(const std::string& display)
        : m_c(xcb_connect(display.c_str(), nullptr))
    {
        auto* use = xcb_xkb_use_extension_reply(m_c, xcb_xkb_use_extension(m_c, 1, 0), nullptr);
        m_ready = use && use->supported;
        std::free(use);
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_xkb_id);
        m_event = ext ? ext->first_event : 0;
        xcb_xkb_select_events(m_c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
            XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~BellListener() { xcb_disconnect(m_c); }
    bool ready() const { return m_ready; }

    // The rings heard until `count` have come or two seconds passed.
    std::vector<Ring> rings(std::size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (m_rings.size() < count && std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* e = xcb_poll_for_event(m_c);
            if (!e) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            auto* bell = reinterpret_cast<xcb_xkb_bell_notify_event_t*>(e);
            if ((e->response_type & 0x7F) == m_event && bell->xkbType == XCB_XKB_BELL_NOTIFY)
                m_rings.push_back({ bell->pitch, bell->duration });
            std::free(e);
        }
        return m_rings;
    }
    Ring settings()
    {
        auto* k = xcb_get_keyboard_control_reply(m_c, xcb_get_keyboard_control(m_c), nullptr);
        Ring r { k ? k->bell_pitch : -1, k ? k->bell_duration : -1 };
        std::free(k);
        return r;
    }

private:
    xcb_connection_t* m_c;
    bool m_ready = false;
    std::uint8_t m_event = 0;
    std::vector<Ring> m_rings;
};

TEST(X11BellTest, AudibleBeepsRingTheXBellWithTheirPitchAndDurationAndGiveTheBellBack)
{
    X11World& world = X11World::instance();
    if (!world.ready())
        GTEST_SKIP() << world.reason();
    BellListener listener(world.server().display());
    ASSERT_TRUE(listener.ready()) << "the X server has no XKB";
    Ring before = listener.settings();

    // Silent by default: nothing is rung, so the first ring heard is the
    // first audible beep's.
    hx::clearBeeps();
    ASSERT_EQ(DosBeep(500, 50), NO_ERROR);
    hx::test::TemporaryPrefix::writeSystemIni("[System]\nBeep=audible\n");
    // The three beeps of the window mover, told apart by the bell.
    const Ring beeps[] = { { 2000, 100 }, { 1000, 100 }, { 1000, 20 } };
    for (const Ring& beep : beeps)
        ASSERT_EQ(DosBeep(ULONG(beep.pitch), ULONG(beep.duration)), NO_ERROR);
    EXPECT_EQ(listener.rings(3), (std::vector<Ring>(std::begin(beeps), std::end(beeps))));
    EXPECT_EQ(listener.settings(), before) << "the bell's own pitch and duration are given back";
    EXPECT_EQ(hx::recentBeeps().size(), 4u) << "every beep is still recorded";
    hx::test::TemporaryPrefix::writeSystemIni("");
}

} // namespace
