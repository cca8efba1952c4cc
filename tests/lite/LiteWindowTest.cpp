// The window wrapper: binding through LWM_ATTACH, re-initialisation,
// destruction from outside, positioning, and the two message loops.
#include "tests/lite/LiteTestPrefix.h"

#include "lite/LiteWindow.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Creates LiteWindow objects on an 800 by 600 screen and checks which messages reach them, which
// handles they hold and where their frames end up. The fixture sets up the thread's resources
// first; a test then creates a window and usually calls flushMessages, which dispatches the queued
// binding message, before it expects messages in wndProc. Tests that end those resources or the
// program use a thread or child process of their own.
const bool prefixReady = litetest::install();

// Logs each message before handing it to the default procedure, so the window still behaves
// normally while tests read what reached the object and in which order.
class RecordingWindow : public LiteWindow {
public:
    MRESULT wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        seen.push_back(msg);
        return WinDefWindowProc(window, msg, mp1, mp2);
    }
    std::vector<ULONG> userMessages() const
    {
        // The half-open range drops messages below WM_USER and the binding message itself, so
        // tests can compare the list with exactly what they sent.
        std::vector<ULONG> out;
        for (ULONG m : seen)
            if (m >= WM_USER && m < LWM_ATTACH)
                out.push_back(m);
        return out;
    }
    std::vector<ULONG> seen;
};

class LiteWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        ASSERT_TRUE(LiteWindowResources::threadInit(false));
    }
    void TearDown() override
    {
        flushMessages();
        LiteWindowResources::threadTerm();
    }
    static SWP framePos(const LiteWindow& w)
    {
        SWP swp;
        WinQueryWindowPos(w.hwndFrame, &swp);
        return swp;
    }
};

TEST_F(LiteWindowTest, MessagesBeforeTheBindingGoToTheDefaultProcedure)
{
    RecordingWindow w;
    w.windowInit("Title", FCF_SIZEBORDER, WS_VISIBLE, "LiteRecording", 0);
    ASSERT_NE(w.hwndClient, 0u);
    EXPECT_EQ(w.hwnd, w.hwndClient);
    EXPECT_EQ(w.borderCx, 4);
    EXPECT_EQ(w.borderCy, 4);
    // Sent, not posted, so it is handled before the call returns, while LWM_ATTACH still waits in
    // the queue; that is why the object records nothing.
    WinSendMsg(w.hwnd, WM_USER, 1, 2);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(flushMessages(), 0u);
    ASSERT_FALSE(w.seen.empty());
    EXPECT_EQ(w.seen.front(), LWM_ATTACH) << "the binding message is the first the object sees";
    WinSendMsg(w.hwnd, WM_USER + 5, 7, 8);
    EXPECT_EQ(w.userMessages(), std::vector<ULONG> { WM_USER + 5 });
    EXPECT_EQ(w.curMsg, WM_USER + 5);
    EXPECT_EQ(w.curMp1, 7u);
    EXPECT_EQ(w.curMp2, 8u);
    EXPECT_EQ(w.curHwnd, w.hwnd);
}

TEST_F(LiteWindowTest, ObjectWindowIsABoundInvisibleFrame)
{
    RecordingWindow w;
    w.objectWindowInit();
    EXPECT_EQ(w.hwndParent, HWND_OBJECT);
    EXPECT_EQ(w.hwnd, w.hwndFrame);
    EXPECT_EQ(w.hwndClient, 0u);
    EXPECT_NE(w.defaultProc, nullptr);
    EXPECT_FALSE(WinIsWindowVisible(w.hwnd));
    w.postMsg(WM_USER + 1, 0, 0);
    flushMessages();
    EXPECT_EQ(w.userMessages(), std::vector<ULONG> { WM_USER + 1 });
}

TEST_F(LiteWindowTest, DestroyingTheFrameFromOutsideResetsTheHandles)
{
    struct Row {
        const char* name;
        const char* clientClass;
        bool fromOtherThread;
    };
    for (Row row : { Row { "object window", nullptr, false }, Row { "client window", "LiteRecording", false },
             Row { "from another thread", "LiteRecording", true } }) {
        SCOPED_TRACE(row.name);
        RecordingWindow w;
        if (row.clientClass)
            w.windowInit("T", FCF_BORDER, 0, row.clientClass, 0);
        else
            w.objectWindowInit();
        flushMessages();
        HWND frame = w.hwndFrame;
        if (row.fromOtherThread) {
            // Fetched on this thread, whose loop the outsider has to end. The quit goes to the
            // queue because the window is gone by then.
            HMQ ours = LiteWindowResources::messageQueue();
            std::thread outsider([frame, ours] {
                WinDestroyWindow(frame);
                WinPostQueueMsg(ours, WM_QUIT, 0, 0);
            });
            EXPECT_EQ(messageLoop(), 0u);
            outsider.join();
        } else {
            ASSERT_TRUE(WinDestroyWindow(frame));
        }
        EXPECT_FALSE(WinIsWindow(0, frame));
        // Creating a window on an object that still has one ends the process, so the old handles
        // must be cleared before the object is used again below.
        EXPECT_EQ(w.hwndFrame, 0u);
        EXPECT_EQ(w.hwnd, 0u);
        EXPECT_EQ(w.hwndClient, 0u);
        EXPECT_EQ(w.borderCx, 0);
        EXPECT_EQ(w.borderCy, 0);
        // Usable again for a new window.
        w.objectWindowInit();
        EXPECT_NE(w.hwnd, 0u);
    }
}

TEST_F(LiteWindowTest, SetWindowPosMovesWithoutResizingAndKeepsOnScreen)
{
    RecordingWindow w;
    w.windowInit("T", FCF_SIZEBORDER, WS_VISIBLE, "LiteRecording", 0);
    struct Row {
        const char* name;
        bool keep;
        ULONG flags;
        LONG x, y, cx, cy;
        LONG fx, fy, fcx, fcy;
    };
    // Screen 800 x 600; the border (4) is taken off the position and added
    // to the size once.
    const std::vector<Row> rows = {
        { "move and size", false, SWP_MOVE | SWP_SIZE, 10, 10, 100, 50, 6, 6, 104, 54 },
        { "move alone keeps the size", false, SWP_MOVE, 20, 30, 1, 1, 16, 26, 104, 54 },
        { "negative puts it at the far edges", true, SWP_MOVE, -1, -1, 0, 0, 692, 542, 104, 54 },
        { "clamped to the screen", true, SWP_MOVE | SWP_SIZE, 790, 2, 100, 50, 696, 0, 104, 54 },
    };
    // One window goes through the rows in order, so the second and third keep the 104 by 54 of the
    // first. For -1 the far edge is 800 - 104 = 696, less the border 692. In the last row y is 2 -
    // 4 = -2 and becomes 0: the clamp comes after the border is taken off.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w.setKeepOnScreen(row.keep);
        EXPECT_TRUE(w.setWindowPos(row.flags, row.x, row.y, row.cx, row.cy, HWND_TOP));
        SWP swp = framePos(w);
        EXPECT_EQ(std::vector<LONG>({ swp.x, swp.y, swp.cx, swp.cy }),
            std::vector<LONG>({ row.fx, row.fy, row.fcx, row.fcy }));
    }
    LONG width = 0, height = 0;
    // The requested 100 by 50 grew by one border, but the frame has one on each side, so the
    // client is 96 by 46.
    w.queryWindowSize(width, height);
    EXPECT_EQ(width, 104 - 2 * 4) << "the client inside the frame's borders";
    EXPECT_EQ(height, 54 - 2 * 4);
    queryScreenSize(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(LiteWindowTest, RelativePositionCentresAndStaysOnScreen)
{
    RecordingWindow w;
    w.windowInit("T", 0, WS_VISIBLE, nullptr, 0);
    w.setWindowPos(SWP_SIZE, 0, 0, 200, 100, 0);
    struct Row {
        LONG xp, yp;
        LONG x, y;
    };
    // The percentage places the window's centre: 50% of 800 is 400, less half the width gives x =
    // 300. 100% gives 700, which is cut to 800 - 200 = 600 to stay on screen.
    for (Row row : { Row { 50, 50, 300, 250 }, Row { 0, 0, 0, 0 }, Row { 100, 100, 600, 500 }, Row { 150, -20, 600, 0 },
             Row { 25, 75, 100, 400 } }) {
        SCOPED_TRACE(testing::Message() << row.xp << "% " << row.yp << "%");
        w.setRelativeWindowPos(row.xp, row.yp);
        SWP swp = framePos(w);
        EXPECT_EQ(swp.x, row.x);
        EXPECT_EQ(swp.y, row.y);
        EXPECT_EQ(swp.cx, 200);
    }
}

TEST_F(LiteWindowTest, FlushStopsAtTheQuitAndLeavesWhatFollows)
{
    RecordingWindow w;
    w.objectWindowInit();
    flushMessages();
    w.postMsg(WM_USER + 1, 0, 0);
    w.postMsg(WM_USER + 2, 0, 0);
    ASSERT_TRUE(WinPostQueueMsg(LiteWindowResources::messageQueue(), WM_QUIT, 0, 0));
    w.postMsg(WM_USER + 3, 0, 0);
    // flushMessages answers 42 when it meets a quit and 0 when the queue runs empty; messageLoop
    // below returns 0 for a quit.
    EXPECT_EQ(flushMessages(), 42u);
    EXPECT_EQ(w.userMessages(), (std::vector<ULONG> { WM_USER + 1, WM_USER + 2 }));
    QMSG q;
    ASSERT_TRUE(WinPeekMsg(LiteWindowResources::anchorBlock(), &q, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(q.msg, WM_USER + 3) << "the quit message is gone, what came after it stays";
    EXPECT_EQ(flushMessages(), 0u);
    EXPECT_EQ(w.userMessages(), (std::vector<ULONG> { WM_USER + 1, WM_USER + 2, WM_USER + 3 }));

    w.postMsg(WM_USER + 4, 0, 0);
    w.postMsg(WM_QUIT, 0, 0);
    EXPECT_EQ(messageLoop(), 0u);
    EXPECT_EQ(w.userMessages().back(), WM_USER + 4);
}

TEST_F(LiteWindowTest, FurtherOperations)
{
    RecordingWindow owner, w;
    owner.objectWindowInit();
    w.setOwner(owner.hwnd);
    w.windowInit("T", FCF_VERTSCROLL, 0, nullptr, 0);
    EXPECT_EQ(WinQueryWindow(w.hwndFrame, QW_OWNER), owner.hwnd) << "the owner set before creation";
    HWND bar = w.windowFromID(FID_VERTSCROLL);
    EXPECT_EQ(WinQueryWindow(bar, QW_PARENT), w.hwndFrame);
    flushMessages();
    EXPECT_EQ(w.sendMsg(WM_USER + 9, 0, 0), 0u);
    EXPECT_EQ(w.userMessages(), std::vector<ULONG> { WM_USER + 9 });
}

class AsksOnDestroy : public LiteWindow {
public:
    MRESULT wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        if (msg == WM_DESTROY) {
            askedDuringDestroy = true;
            // Asked while threadTerm is destroying the window: the answer must be 0, not a freshly
            // made anchor block.
            habDuringDestroy = LiteWindowResources::anchorBlock();
        }
        return WinDefWindowProc(window, msg, mp1, mp2);
    }
    bool askedDuringDestroy = false;
    // Starts at a value other than the expected 0, so a window that never asked cannot pass for
    // one that got 0.
    HAB habDuringDestroy = 1;
};

TEST(LiteWindowRelease, WindowsEndingWithTheThreadsResourcesMakeNoNewOnes)
{
    ASSERT_TRUE(prefixReady);
    // A separate thread keeps threadTerm away from the resources of the main test thread. The
    // window is still open when it is called, and the object's destructor runs afterwards.
    std::thread([] {
        AsksOnDestroy w;
        w.objectWindowInit();
        flushMessages();
        LiteWindowResources::threadTerm();
        EXPECT_TRUE(w.askedDuringDestroy);
        EXPECT_EQ(w.habDuringDestroy, 0u);
        EXPECT_EQ(w.hwndFrame, 0u);
        EXPECT_EQ(LiteWindowResources::listMutex(), 0u) << "no record left behind";
    }).join();
}

using LiteWindowDeathTest = LiteWindowTest;

TEST_F(LiteWindowDeathTest, FailuresEndTheProcess)
{
    // Each child starts the program anew and runs this test from the beginning, fixture included,
    // instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordingWindow w;
            w.objectWindowInit();
            w.objectWindowInit();
        },
        testing::ExitedWithCode(0),
        "Error: Application Error in function Attempt to ReInit Window RC=0/0x0 in procedure "
        "LiteWindow::objectWindowInit Parm=0");
    // Destroying the window clears the handle, so a value that names no window is put in by hand.
    // An exit status keeps the low eight bits: 0x1001 becomes 1. Parm is the posted message,
    // WM_USER, 4096.
    EXPECT_EXIT(
        {
            RecordingWindow w;
            w.objectWindowInit();
            WinDestroyWindow(w.hwnd);
            w.hwnd = 0x01020003;
            w.postMsg(WM_USER, 0, 0);
        },
        testing::ExitedWithCode(PMERR_INVALID_HWND & 0xFF),
        "in function WinPostMsg RC=4097/0x1001 in procedure LiteWindow::postMsg Parm=4096");
}

} // namespace
