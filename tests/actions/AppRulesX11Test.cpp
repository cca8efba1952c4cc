// Per-application rules on a private X server: the scroll commands posted
// to another client's window become as many wheel clicks as its class's
// rule says, on both axes and both directions, with fractions carried and
// patterns matched, and a window whose rule says move=0 is refused at the
// grab. The recorder client logs every wheel click it gets.
#include "actions/AppScrollDelivery.h"
#include "settings/AppRules.h"
#include "tests/actions/MoverRig.h"
#include "tests/host/x11/X11World.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/Beeps.h>
#include <halvix/host/ScrollDelivery.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using hx::test::eventually;
using x11test::X11World;

hx::test::TemporaryPrefix prefix;

std::size_t presses(const std::filesystem::path& log, int button)
{
    std::string want = "press " + std::to_string(button) + " ";
    std::vector<std::string> lines = X11World::lines(log);
    return std::size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(want, 0) == 0; }));
}

TEST(AppRulesOnX11, WheelClicksFollowTheRuleOfTheWindowsClassAndAnExcludedWindowIsRefused)
{
    X11World& world = X11World::instance();
    if (!world.ready())
        GTEST_SKIP() << world.reason();
    auto log = world.startRecorder(200, 150, 300, 200, "3366cc");
    HWND recorder = X11World::foreignWindow("x11:HxRecorder");
    ASSERT_NE(recorder, 0u);
    // The wheel goes where the ordinary pointer is: over the recorder.
    hx::displaySide().setPointerPosition(POINTL { 350, 600 - 250 });
    hx::setScrollDelivery(&AppScrollDelivery::shared());

    struct Row {
        const char* name;
        std::map<std::string, AppRule> rules;
        ULONG msg;
        USHORT command;
        int posted;
        int button; // X's wheel buttons: 4 up, 5 down, 6 left, 7 right
        std::size_t clicks;
    };
    const Row rows[] = {
        { "no rule", {}, WM_VSCROLL, SB_LINEUP, 2, 4, 2 },
        { "scroll=2", { { "x11:HxRecorder", AppRule { 2 } } }, WM_VSCROLL, SB_LINEUP, 2, 4, 4 },
        { "page=2, three clicks a page", { { "x11:HxRecorder", AppRule { 1, 2 } } }, WM_VSCROLL, SB_PAGEDOWN, 1, 5, 6 },
        { "scroll=0.5 over ten", { { "x11:HxRecorder", AppRule { 0.5 } } }, WM_VSCROLL, SB_LINEDOWN, 10, 5, 5 },
        { "invert, vertical", { { "x11:HxRecorder", AppRule { 1, 1, true } } }, WM_VSCROLL, SB_LINEUP, 1, 5, 1 },
        { "invert, horizontal", { { "x11:HxRecorder", AppRule { 1, 1, true } } }, WM_HSCROLL, SB_LINELEFT, 1, 7, 1 },
        { "a pattern", { { "x11:HxRec*", AppRule { 3 } }, { "x11:Other", AppRule { 9 } } }, WM_HSCROLL, SB_LINELEFT, 1,
            6, 3 },
    };
    for (const Row& row : rows) {
        AppRules::shared().set(row.rules);
        std::size_t before = presses(log, row.button);
        std::size_t all = X11World::lines(log).size();
        for (int i = 0; i < row.posted; ++i)
            ASSERT_TRUE(WinPostMsg(recorder, row.msg, MPARAM(row.msg == WM_VSCROLL ? FID_VERTSCROLL : FID_HORZSCROLL),
                MPARAM(ULONG(row.command) << 16)));
        // Each click is a press and a release.
        EXPECT_TRUE(eventually([&] { return X11World::lines(log).size() >= all + 2 * row.clicks; })) << row.name;
        EXPECT_EQ(presses(log, row.button) - before, row.clicks) << row.name;
        EXPECT_EQ(X11World::lines(log).size(), all + 2 * row.clicks) << row.name << ": nothing else";
    }

    struct Grab {
        AppRule rule;
        std::vector<hx::Beep> beeps;
    };
    for (const Grab& grab :
        { Grab { AppRule { 1, 1, false, false }, { { 1000, 100 } } }, Grab { AppRule {}, { { 1000, 20 } } } }) {
        AppRules::shared().set({ { "x11:HxRecorder", grab.rule } });
        MoverRig rig;
        rig.click();
        EXPECT_EQ(hx::recentBeeps(), grab.beeps);
    }
    AppRules::shared().set({});
    hx::setScrollDelivery(nullptr);
}

} // namespace
