// Per-application rules: what a value says, which rule a class gets, the
// rules read from the profile with a warning for a bad one, the scroll
// commands delivered to a window as its rule says (on the embedded desktop,
// the message that many times), and a window its rule leaves alone refused
// at the grab.
#include "tests/host/samples/TestPrefix.h"

#include "actions/AppScrollDelivery.h"
#include "settings/AppRules.h"
#include "tests/actions/MoverRig.h"

#include <halvix/host/Beeps.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/ScrollDelivery.h>
#include <halvix/profile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The comma expression runs install() while the variable is initialised, ahead of the tests, which
// assert it before they touch the profile or the window system.
const bool prefixReady = (testprefix::install(), true);

TEST(AppRuleValue, ParsesTheFourWordsAndRefusesAnythingElse)
{
    struct Row {
        const char* value;
        bool ok;
        AppRule rule;
    };
    // The accepted rows include both ends of the range, 0.1 and 10. The refused ones cover values
    // outside it, trailing text, a flag other than 0 or 1, an unknown name, a missing "=" and an
    // empty value.
    const Row rows[] = {
        { "scroll=2 page=1 invert=0 move=1", true, AppRule { 2, 1, false, true } },
        { "scroll=0.5", true, AppRule { 0.5, 1, false, true } },
        { "  invert=1   move=0 ", true, AppRule { 1, 1, true, false } },
        { "page=10 scroll=0.1", true, AppRule { 0.1, 10, false, true } },
        { "scroll=0", false, {} },
        { "scroll=11", false, {} },
        { "scroll=2x", false, {} },
        { "invert=2", false, {} },
        { "speed=2", false, {} },
        { "scroll", false, {} },
        { "", false, {} },
    };
    for (const Row& row : rows) {
        AppRule rule;
        std::string problem;
        EXPECT_EQ(AppRules::parse(row.value, rule, problem), row.ok) << "\"" << row.value << "\" " << problem;
        if (row.ok) {
            EXPECT_EQ(rule, row.rule) << row.value;
            AppRule again;
            // A rule must survive the round trip through format(); the comparison after it means
            // nothing if this parse fails, hence the ASSERT.
            ASSERT_TRUE(AppRules::parse(AppRules::format(rule), again, problem)) << AppRules::format(rule);
            EXPECT_EQ(again, rule) << "format reads back";
        } else {
            EXPECT_FALSE(problem.empty()) << row.value;
        }
    }
}

TEST(AppRuleMatch, AnExactKeyWinsThenTheLongestPattern)
{
    AppRules rules;
    // Each rule has its own scroll factor, so the number found tells which key won.
    rules.set({ { "x11:XTerm", AppRule { 2 } }, { "x11:X*", AppRule { 3 } }, { "x11:XTe*", AppRule { 4 } },
        { "wayland:*", AppRule { 5 } } });
    struct Row {
        const char* windowClass;
        double scroll; // 0: no rule
    };
    // "x11:XTermite" fits both "x11:X*" and "x11:XTe*" and takes the longer one, 4. "x11:xterm"
    // gets no rule because matching is case-sensitive.
    const Row rows[] = { { "x11:XTerm", 2 }, { "x11:XTermite", 4 }, { "x11:XLogo", 3 }, { "wayland:foot", 5 },
        { "x11:xterm", 0 }, { "Frame", 0 } };
    for (const Row& row : rows) {
        std::optional<AppRule> rule = rules.find(row.windowClass);
        EXPECT_EQ(rule ? rule->scroll : 0.0, row.scroll) << row.windowClass;
    }
}

// The key and value of a bad rule are anyone's who could write the
// profile: the warning quotes them.
TEST(AppRulesLoad, ReadsTheProfileAndIgnoresAMalformedRuleWithOneQuotedWarning)
{
    ASSERT_TRUE(prefixReady);
    struct Row {
        const char* key;
        const char* value;
        const char* warning;
    };
    // The second row puts control bytes in both key and value; the expected text shows them as
    // visible escapes such as \x1B instead of the raw bytes.
    const Row rows[] = {
        { "x11:Bad", "scroll=lots",
            "velmar: Velmar.Apps x11:Bad=\"scroll=lots\": \"scroll=lots\" is not scroll=0.1..10, page=0.1..10, "
            "invert=0|1 or move=0|1; the rule is ignored\n" },
        { "x11:\x1b]0;t\x07", "move=\x1b[2J",
            "velmar: Velmar.Apps x11:\\x1B]0;t\\x07=\"move=\\x1B[2J\": \"move=\\x1B[2J\" is not scroll=0.1..10, "
            "page=0.1..10, invert=0|1 or move=0|1; the rule is ignored\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A good rule stands beside the bad one, to show that a refused value does not cost the
        // others their place.
        ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, AppRules::Application, "x11:XTerm", "scroll=2 page=1"));
        ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, AppRules::Application, row.key, row.value));
        // Capture starts after the profile writes, so the comparison covers what load() prints.
        // The local AppRules leaves the shared rules alone.
        testing::internal::CaptureStderr();
        AppRules rules;
        rules.load();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.warning);
        EXPECT_EQ(rules.all(), (std::map<std::string, AppRule> { { "x11:XTerm", AppRule { 2, 1 } } }));
        // A null key deletes the whole application, so the next row does not meet this row's bad
        // key.
        PrfWriteProfileString(HINI_USERPROFILE, AppRules::Application, nullptr, nullptr);
    }
}

struct Delivered {
    HWND hwnd;
    ULONG msg;
    USHORT command;
    bool operator==(const Delivered&) const = default;
};
// Global because a window procedure gets no pointer to the fixture; SetUp() and post() clear it.
std::vector<Delivered> g_delivered;

MRESULT recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        // The scroll command sits in the upper 16 bits of mp2, where post() puts it. Returning
        // without the default procedure leaves the recording as the only effect.
        g_delivered.push_back({ hwnd, msg, USHORT(mp2 >> 16) });
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Gives each test a message queue, recording window classes, a known set of shared rules and the
// scroll delivery under test. TearDown() removes the delivery and the rules again, since both are
// process-wide and would otherwise reach later tests.
class AppRulesDelivery : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        for (const char* cls :
            { "test:Twice", "test:Paged", "test:Half", "test:Reversed", "test:Pattern", "test:Plain", "test:Pinned" })
            ASSERT_TRUE(WinRegisterClass(hab, cls, recordingProc, 0, 0));
        // "test:Plain" is registered but gets no rule here, which makes it the unchanged case and
        // the client that falls back on its frame.
        AppRules::shared().set({ { "test:Twice", AppRule { 2 } }, { "test:Paged", AppRule { 1, 3 } },
            { "test:Half", AppRule { 0.5 } }, { "test:Reversed", AppRule { 1, 1, true } },
            { "test:Pat*", AppRule { 3 } }, { "test:Pinned", AppRule { 1, 1, false, false } } });
        hx::setScrollDelivery(&AppScrollDelivery::shared());
        g_delivered.clear();
    }
    void TearDown() override
    {
        hx::setScrollDelivery(nullptr);
        AppRules::shared().set({});
        // Windows go before the message queue they belong to, and the queue before the anchor
        // block.
        for (HWND w : made)
            WinDestroyWindow(w);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HWND window(const char* cls, HWND parent = HWND_DESKTOP)
    {
        HWND w = WinCreateWindow(parent, cls, "", WS_VISIBLE, 10, 10, 200, 150, 0, HWND_TOP, 0, nullptr, nullptr);
        made.push_back(w);
        return w;
    }
    // Posts the command `times` times, then dispatches until the queue is empty and returns what
    // the window procedure saw. The two counts differ when a rule multiplies or drops commands.
    std::vector<Delivered> post(HWND to, ULONG msg, USHORT command, int times)
    {
        g_delivered.clear();
        for (int i = 0; i < times; ++i)
            EXPECT_TRUE(WinPostMsg(
                to, msg, MPARAM(msg == WM_VSCROLL ? FID_VERTSCROLL : FID_HORZSCROLL), MPARAM(ULONG(command) << 16)));
        QMSG q;
        // Peeking returns at once on an empty queue, where WinGetMsg would wait. PM_REMOVE is
        // needed for the loop to end.
        while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
            WinDispatchMsg(hab, &q);
        return g_delivered;
    }

    HAB hab = 0;
    HMQ hmq = 0;
    std::vector<HWND> made;
};

TEST_F(AppRulesDelivery, EachCommandIsDeliveredAsTheRuleOfTheWindowsClassSays)
{
    struct Row {
        const char* name;
        const char* cls;
        ULONG msg;
        USHORT command;
        int posted;
        int delivered;
        USHORT as;
    };
    // `posted` times the factor gives `delivered`: two pages at page=3 make 6, ten lines at
    // scroll=0.5 make 5. `as` differs from `command` only in the invert rows.
    const Row rows[] = {
        { "scroll=2 doubles a line", "test:Twice", WM_VSCROLL, SB_LINEUP, 1, 2, SB_LINEUP },
        { "scroll leaves a page alone", "test:Twice", WM_VSCROLL, SB_PAGEDOWN, 1, 1, SB_PAGEDOWN },
        { "page=3 on the other axis", "test:Paged", WM_HSCROLL, SB_PAGERIGHT, 2, 6, SB_PAGERIGHT },
        { "scroll=0.5 over ten commands", "test:Half", WM_VSCROLL, SB_LINEDOWN, 10, 5, SB_LINEDOWN },
        { "invert reverses a line", "test:Reversed", WM_VSCROLL, SB_LINEUP, 1, 1, SB_LINEDOWN },
        { "invert reverses a horizontal page", "test:Reversed", WM_HSCROLL, SB_PAGELEFT, 1, 1, SB_PAGERIGHT },
        { "a pattern", "test:Pattern", WM_HSCROLL, SB_LINELEFT, 1, 3, SB_LINELEFT },
        { "no rule: as posted", "test:Plain", WM_VSCROLL, SB_LINEUP, 3, 3, SB_LINEUP },
        { "not a line or page: as posted", "test:Twice", WM_VSCROLL, SB_SLIDERPOSITION, 1, 1, SB_SLIDERPOSITION },
    };
    for (const Row& row : rows) {
        // A new window for each row keeps a fraction carried by an earlier one out of the count.
        HWND w = window(row.cls);
        std::vector<Delivered> want(std::size_t(row.delivered), Delivered { w, row.msg, row.as });
        EXPECT_EQ(post(w, row.msg, row.command, row.posted), want) << row.name;
    }
}

TEST_F(AppRulesDelivery, AWindowWithoutARuleTakesItsTopLevelWindowsAndFractionsCarryPerWindow)
{
    HWND frame = window("test:Twice");
    // The client's own class has no rule, so one line delivered twice can only come from the
    // frame's scroll=2.
    HWND client = window("test:Plain", frame);
    EXPECT_EQ(post(client, WM_VSCROLL, SB_LINEUP, 1).size(), 2u) << "the frame's rule";

    HWND a = window("test:Half");
    HWND b = window("test:Half");
    // At 0.5 the first command leaves a carry of 0.5 and delivers nothing; the second brings it to
    // 1 and delivers once. Posting to b in between would deliver at once if the two windows shared
    // a carry.
    EXPECT_EQ(post(a, WM_VSCROLL, SB_LINEUP, 1).size(), 0u);
    EXPECT_EQ(post(b, WM_VSCROLL, SB_LINEUP, 1).size(), 0u) << "b has a carry of its own";
    EXPECT_EQ(post(a, WM_VSCROLL, SB_LINEUP, 1).size(), 1u);
}

TEST_F(AppRulesDelivery, AWindowWhoseRuleSaysMoveZeroIsRefusedAtTheGrab)
{
    struct Row {
        const char* cls;
        std::vector<hx::Beep> beeps;
    };
    // The refused grab is expected to beep for 100 and the successful one for 20; the check on
    // `grabbed` below uses that duration to tell the rows apart.
    const Row rows[] = { { "test:Pinned", { { 1000, 100 } } }, { "test:Twice", { { 1000, 20 } } } };
    for (const Row& row : rows) {
        HWND w = window(row.cls);
        MoverRig rig;
        // The point lies inside the window, which starts at 10,10 and measures 200 by 150.
        hx::DesktopInput::instance().movePointer(50, 50);
        rig.click();
        EXPECT_EQ(hx::recentBeeps(), row.beeps) << row.cls;
        EXPECT_EQ(rig.mover->grabbed, row.beeps.front().duration == 20 ? w : 0u) << row.cls;
        // Destroyed here so that the next row's click cannot land on this window; pop_back() then
        // keeps TearDown() from destroying it a second time.
        WinDestroyWindow(w);
        made.pop_back();
    }
}

} // namespace
