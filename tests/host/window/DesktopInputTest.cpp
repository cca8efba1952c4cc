// The ordinary pointer and keyboard of the embedded desktop, the built-in
// scroll bar, and the message box.
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Installed during static initialisation, before any test runs. SetUp checks the result, because a
// failure cannot be reported from here.
const bool prefixReady = wintest::install();

// Filled by recordProc and cleared at the start of taken(), so it holds what arrived since the
// last call.
std::vector<wintest::Seen> g_seen;

// Records before the default handling, so a message stands ahead of any that its handling sends in
// turn.
MRESULT recordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_seen.push_back({ hwnd, msg, mp1, mp2, std::this_thread::get_id() });
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class DesktopInputTest : public testing::Test {
protected:
    using Clock = hx::DesktopInput::Clock;

    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "Input", recordProc, 0, 0));
        window = WinCreateWindow(
            HWND_DESKTOP, "Input", "", WS_VISIBLE, 100, 100, 200, 100, 0, HWND_TOP, 0, nullptr, nullptr);
        ASSERT_NE(window, 0u);
        // Replaces the real time by the fixture's own, which moves only when a test adds to it.
        // The lambda holds this, so TearDown must take it out again before the fixture is gone.
        desktop().setClock([this] { return now; });
        // DesktopInput is one object for the whole program, so focus and pointer are brought to a
        // known state. The pointer ends at (50, 30) inside the window, whose corner is at (100,
        // 100).
        desktop().setFocus(0);
        desktop().movePointer(150, 130);
        // Throws away the messages from creating the window and moving the pointer, so a test sees
        // only its own.
        taken();
    }
    void TearDown() override
    {
        desktop().setClock(nullptr);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    static hx::DesktopInput& desktop() { return hx::DesktopInput::instance(); }
    // Dispatches what is queued; the messages seen, without paints.
    std::vector<wintest::Seen> taken()
    {
        g_seen.clear();
        wintest::drain();
        std::vector<wintest::Seen> out;
        // Paints depend on what was uncovered and not on the input, so they would make the
        // expected lists unstable.
        for (const auto& s : g_seen)
            if (s.msg != WM_PAINT)
                out.push_back(s);
        return out;
    }
    static std::vector<ULONG> numbers(const std::vector<wintest::Seen>& seen)
    {
        std::vector<ULONG> out;
        for (const auto& s : seen)
            out.push_back(s.msg);
        return out;
    }

    HAB hab = 0;
    HMQ hmq = 0;
    HWND window = 0;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
};

TEST_F(DesktopInputTest, ClicksGoToTheWindowUnderThePointerInItsCoordinates)
{
    desktop().movePointer(160, 140);
    auto moved = taken();
    ASSERT_EQ(numbers(moved), std::vector<ULONG> { WM_MOUSEMOVE });
    // (160, 140) less the window's corner (100, 100) is (60, 40). The query below gives desktop
    // coordinates instead.
    EXPECT_EQ(moved[0].mp1, MPFROM2SHORT(60, 40));
    POINTL p;
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &p));
    EXPECT_EQ(p.x, 160);

    struct Row {
        int button;
        std::vector<ULONG> messages;
    };
    const std::vector<Row> rows = {
        { 1, { WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK, WM_SINGLESELECT } },
        { 2, { WM_BUTTON2DOWN, WM_BUTTON2UP, WM_BUTTON2CLICK, WM_CONTEXTMENU } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // Long enough that this press cannot pair with an earlier one as a double click.
        now += std::chrono::seconds(5);
        desktop().click(row.button);
        auto got = taken();
        EXPECT_EQ(numbers(got), row.messages);
        for (const auto& s : got) {
            EXPECT_EQ(s.hwnd, window);
            EXPECT_EQ(s.mp1, MPFROM2SHORT(60, 40));
        }
    }
    // The window covers x 100 to 299 and y 100 to 199, so this point is outside it.
    desktop().movePointer(700, 500);
    taken();
    desktop().click(1);
    EXPECT_TRUE(taken().empty()) << "nothing under the pointer, nobody hears the click";
}

TEST_F(DesktopInputTest, DoubleClickNeedsTheSecondPressInTime)
{
    struct Row {
        const char* name;
        std::chrono::milliseconds gap;
        std::vector<ULONG> second;
    };
    // In time, the second press becomes a double click and its release brings no click or select
    // message. Too late, it is a complete single click of its own.
    const std::vector<Row> rows = {
        { "in time", std::chrono::milliseconds(200), { WM_BUTTON1DBLCLK, WM_OPEN, WM_BUTTON1UP } },
        { "too late", std::chrono::milliseconds(900),
            { WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK, WM_SINGLESELECT } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now += std::chrono::seconds(5);
        desktop().click(1);
        taken();
        // The gap runs from the first click, as the clock stands still while the messages are
        // dispatched.
        now += row.gap;
        desktop().click(1);
        auto got = taken();
        EXPECT_EQ(numbers(got), row.second);
        // The check above does not stop the test on a mismatch, so this guard keeps the index from
        // being used on a list that lacks the double click.
        if (!got.empty() && got[0].msg == WM_BUTTON1DBLCLK) {
            EXPECT_EQ(got[1].mp2, MPFROM2SHORT(50, 30)) << "WM_OPEN has the position in mp2";
        }
    }
    // Both buttons are held together: each sends its own down message first, and the chord follows
    // the second.
    now += std::chrono::seconds(5);
    desktop().pressButton(1);
    desktop().pressButton(2);
    EXPECT_EQ(numbers(taken()), (std::vector<ULONG> { WM_BUTTON1DOWN, WM_BUTTON2DOWN, WM_CHORD }));
    // Buttons left down would stay so in the shared DesktopInput and disturb later tests.
    desktop().releaseButton(1);
    desktop().releaseButton(2);
    taken();
}

TEST_F(DesktopInputTest, KeysGoToTheFocusWithTheirFlags)
{
    // One typed key gives two WM_CHAR messages, press and release, told apart by KC_KEYUP. SetUp
    // cleared the focus, so the window is chosen by its place on top.
    desktop().typeKey(VK_ESC);
    auto got = taken();
    ASSERT_EQ(numbers(got), (std::vector<ULONG> { WM_CHAR, WM_CHAR }));
    EXPECT_EQ(got[0].hwnd, window) << "the topmost visible window has the focus";
    EXPECT_EQ(USHORT2FROMMP(got[0].mp2), VK_ESC);
    EXPECT_TRUE(USHORT1FROMMP(got[0].mp1) & KC_VIRTUALKEY);
    EXPECT_FALSE(USHORT1FROMMP(got[0].mp1) & KC_KEYUP);
    EXPECT_TRUE(USHORT1FROMMP(got[1].mp1) & KC_KEYUP);

    // A child of HWND_OBJECT is not on the desktop, so it can get the key only through setFocus.
    HWND other = WinCreateWindow(HWND_OBJECT, "Input", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    desktop().setFocus(other);
    // No virtual key, only a character, and no release, hence a single message with KC_CHAR set
    // and KC_VIRTUALKEY clear.
    desktop().keyDown(0, 'a');
    got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, other);
    EXPECT_EQ(USHORT1FROMMP(got[0].mp2), 'a');
    EXPECT_EQ(USHORT1FROMMP(got[0].mp1) & (KC_CHAR | KC_VIRTUALKEY), KC_CHAR);
}

TEST_F(DesktopInputTest, ScrollBarClicksSendCommandsToTheirOwner)
{
    ULONG flags = FCF_VERTSCROLL | FCF_HORZSCROLL;
    // The client has the class "Input", so recordProc sees the commands that the scroll bars send
    // to it.
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Input", "", 0, 0, 0, &client);
    ASSERT_NE(frame, 0u);
    // Inside: 200 x 200 at (400, 300); the vertical bar is x 584..599,
    // y 316..499; the horizontal bar is x 400..583, y 300..315.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 400, 300, 200, 200, SWP_MOVE | SWP_SIZE | SWP_ZORDER));
    struct Row {
        const char* name;
        LONG x, y;
        ULONG msg;
        USHORT id;
        USHORT cmd;
    };
    // y grows upwards, so the top arrow has the larger y. The shaft points lie on either side of
    // the bar's middle: 450 and 360 around about 408 on the vertical bar, 450 and 540 around about
    // 492 on the horizontal one.
    const std::vector<Row> rows = {
        { "top arrow", 590, 495, WM_VSCROLL, FID_VERTSCROLL, SB_LINEUP },
        { "bottom arrow", 590, 320, WM_VSCROLL, FID_VERTSCROLL, SB_LINEDOWN },
        { "upper shaft", 590, 450, WM_VSCROLL, FID_VERTSCROLL, SB_PAGEUP },
        { "lower shaft", 590, 360, WM_VSCROLL, FID_VERTSCROLL, SB_PAGEDOWN },
        { "left arrow", 405, 305, WM_HSCROLL, FID_HORZSCROLL, SB_LINELEFT },
        { "right arrow", 578, 305, WM_HSCROLL, FID_HORZSCROLL, SB_LINERIGHT },
        { "left shaft", 450, 305, WM_HSCROLL, FID_HORZSCROLL, SB_PAGELEFT },
        { "right shaft", 540, 305, WM_HSCROLL, FID_HORZSCROLL, SB_PAGERIGHT },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now += std::chrono::seconds(5);
        desktop().movePointer(row.x, row.y);
        desktop().click(1);
        std::vector<wintest::Seen> scrolls;
        // The pointer moves and other traffic are left out, so exactly one command per click can
        // be demanded.
        for (const auto& s : taken())
            if (s.msg == WM_VSCROLL || s.msg == WM_HSCROLL)
                scrolls.push_back(s);
        ASSERT_EQ(scrolls.size(), 1u);
        // The command goes to the client window, with the bar's id in mp1 and the action in the
        // high half of mp2.
        EXPECT_EQ(scrolls[0].hwnd, client);
        EXPECT_EQ(scrolls[0].msg, row.msg);
        EXPECT_EQ(scrolls[0].mp1, row.id);
        EXPECT_EQ(USHORT2FROMMP(scrolls[0].mp2), row.cmd);
    }
}

// Names and texts made elsewhere (another client's window class, a file
// name in a message) reach the terminal and the trace quoted, each line one
// line, never as the bytes that would drive the terminal.
TEST(OutsideText, WindowNamesAndMessagesAreQuotedInListingsAndTheTrace)
{
    // Holds an escape character, two bytes that UTF-8 never uses, a line break and printf
    // conversions. The conversions must come out unchanged, which shows that the name is not used
    // as a format.
    const char* hostile = "x11:in\x1b[31mass\xff\xfe\n%s%n";
    // Each unprintable byte becomes \x and two upper-case hex digits, the line break included, so
    // the name cannot split a listing line.
    const std::string quoted = "x11:in\\x1B[31mass\\xFF\\xFE\\x0A%s%n";
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, hostile, WinDefWindowProc, 0, 0));
    HWND window
        = WinCreateWindow(HWND_DESKTOP, hostile, "", WS_VISIBLE, 10, 10, 20, 20, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(window, 0u);
    // Leaves line breaks out of the search, because the listing ends its own lines with them.
    auto rawFree = [](const std::string& text) { return text.find_first_of("\x1b\xff\xfe") == std::string::npos; };

    std::string listing;
    // The query takes the top byte of the window handle, which the shift brings down to eight
    // bits.
    ASSERT_TRUE(hx::queryRemoteDesktopWindows(std::uint8_t(window >> 24), listing));
    // A listing line has the quoted name followed by x, y, width and height, here 10 10 20 20.
    EXPECT_NE(listing.find(" " + quoted + " 10 10 20 20\n"), std::string::npos) << listing;
    EXPECT_TRUE(rawFree(listing)) << listing;

    std::string trace = wintest::prefix().traceText();
    EXPECT_NE(trace.find(quoted), std::string::npos);
    EXPECT_TRUE(rawFree(trace));

    testing::internal::CaptureStderr();
    WinMessageBox(HWND_DESKTOP, 0, "cannot copy \x1b]0;owned\x07\nsecond line", "Title\x1b[2J", 0, MB_OK);
    std::string shown = testing::internal::GetCapturedStderr();
    // In the body a line break stays a line break, unlike in a name, while the other control bytes
    // are quoted. The title and the button stand in brackets on their own lines.
    EXPECT_EQ(shown, "[Title\\x1B[2J]\ncannot copy \\x1B]0;owned\\x07\nsecond line\n[OK]\n");
    WinDestroyWindow(window);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

TEST(MessageBox, AnswersWithItsCancelButtonAtOnce)
{
    struct Row {
        ULONG style;
        ULONG answer;
    };
    // A box with a Cancel button answers Cancel. Yes and No without one answers No, and a box with
    // a single button answers that button.
    for (Row row : { Row { MB_OK, MBID_OK }, Row { MB_CANCEL, MBID_CANCEL }, Row { MB_OKCANCEL, MBID_CANCEL },
             Row { MB_YESNOCANCEL, MBID_CANCEL }, Row { MB_YESNO, MBID_NO }, Row { MB_ENTER, MBID_ENTER } }) {
        SCOPED_TRACE(row.style);
        testing::internal::CaptureStderr();
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "Body text", "Box Title", 0, row.style), row.answer);
        // Ends the capture, which must happen before the next round starts one, as only one can be
        // open at a time.
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find("Box Title"), std::string::npos);
        EXPECT_NE(shown.find("Body text"), std::string::npos);
    }
}

} // namespace
