// Queues per thread, posting, peeking with filters, quit, full queues,
// timers and WM_PAINT.
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/errors.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Exercises message queues through the public window calls. The fixture makes one queue and two
// object windows, a and b, whose procedure records what it is given. Tests post to the windows or
// the queue, read back with WinPeekMsg or WinGetMsg, and see a message reach the procedure only
// after WinDispatchMsg. Tests of a small queue replace the fixture's queue and window first.
// Static state is shared by the tests, so SetUp resets it.
const bool prefixReady = wintest::install();

// Guards g_seen; recordProc runs on whichever thread a window's messages are handled.
std::mutex g_seenLock;
std::vector<wintest::Seen> g_seen;
// While false, recordProc answers WM_PAINT without the default procedure, so the window stays
// invalid.
bool g_validateOnPaint = true;

MRESULT recordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    {
        // The lock ends with this block, before the default procedure runs: if that sent a message
        // back to this procedure, a lock still held would block the thread on itself.
        std::lock_guard<std::mutex> guard(g_seenLock);
        g_seen.push_back({ hwnd, msg, mp1, mp2, std::this_thread::get_id() });
    }
    if (msg == WM_PAINT && !g_validateOnPaint)
        return 0;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class QueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "QueueTest", recordProc, 0, 4));
        a = WinCreateWindow(HWND_OBJECT, "QueueTest", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
        b = WinCreateWindow(HWND_OBJECT, "QueueTest", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        g_validateOnPaint = true;
        std::lock_guard<std::mutex> guard(g_seenLock);
        // Cleared last, because creating a and b has already sent them messages.
        g_seen.clear();
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Empties the queue without dispatching and gives the message numbers in reading order. Call
    // it only with no window invalid: WM_PAINT comes back until the window is validated, so the
    // loop would not end.
    std::vector<ULONG> remaining()
    {
        std::vector<ULONG> out;
        QMSG q;
        while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
            out.push_back(q.msg);
        return out;
    }

    HAB hab = 0;
    HMQ hmq = 0;
    HWND a = 0;
    HWND b = 0;
};

TEST_F(QueueTest, OneQueuePerThreadAndItsInformation)
{
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u);
    // Compares the low 16 bits only, which hold the error number.
    EXPECT_EQ(WinGetLastError(hab) & 0xFFFF, PMERR_MSG_QUEUE_ALREADY_EXISTS);

    MQINFO info;
    ASSERT_TRUE(WinQueryQueueInfo(HMQ_CURRENT, &info, sizeof info));
    // cb was not set before the call, so the 20 is written by the call itself.
    EXPECT_EQ(info.cb, 20u);
    EXPECT_EQ(info.hmq, hmq);

    HMQ other = 0;
    // Joined at once, so the captured locals outlive the thread and other can be read without a
    // lock. It is set to 0 if the thread's current queue is not the one it just made.
    std::thread([&] {
        HAB h = WinInitialize(0);
        other = WinCreateMsgQueue(h, 0);
        MQINFO mine;
        if (WinQueryQueueInfo(HMQ_CURRENT, &mine, sizeof mine) && mine.hmq != other)
            other = 0;
        WinDestroyMsgQueue(other);
        WinTerminate(h);
    }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, hmq);
    EXPECT_FALSE(WinQueryQueueInfo(other, &info, sizeof info)) << "a destroyed queue is gone";
}

TEST_F(QueueTest, PeekHonoursWindowFilterRangeAndRemoval)
{
    // One peek on a queue holding 0x1001 for a, 0x1002 for b and 0x1003 for a; left is what must
    // remain afterwards, in order.
    struct Row {
        const char* name;
        bool filterB;
        ULONG first, last;
        ULONG option;
        ULONG expected; // 0: nothing found
        std::vector<ULONG> left;
    };
    // A range of 0 to 0 lets every number through. With first above last, the numbers strictly
    // between the two are shut out: 0x1003 to 0x1001 bars only 0x1002, so 0x1001 is found, while
    // 0x1004 to 0x1000 bars all three.
    const std::vector<Row> rows = {
        { "all, remove", false, 0, 0, PM_REMOVE, 0x1001, { 0x1002, 0x1003 } },
        { "all, leave", false, 0, 0, PM_NOREMOVE, 0x1001, { 0x1001, 0x1002, 0x1003 } },
        { "window b", true, 0, 0, PM_REMOVE, 0x1002, { 0x1001, 0x1003 } },
        { "range", false, 0x1003, 0x1003, PM_REMOVE, 0x1003, { 0x1001, 0x1002 } },
        { "range and window", true, 0x1003, 0x1003, PM_REMOVE, 0, { 0x1001, 0x1002, 0x1003 } },
        { "range none has", false, 0x1004, 0x1010, PM_REMOVE, 0, { 0x1001, 0x1002, 0x1003 } },
        { "wide range", false, 0x1002, 0x9000, PM_REMOVE, 0x1002, { 0x1001, 0x1003 } },
        { "wide range none has", false, 0x2000, 0x9000, PM_REMOVE, 0, { 0x1001, 0x1002, 0x1003 } },
        { "reversed range", false, 0x1003, 0x1001, PM_REMOVE, 0x1001, { 0x1002, 0x1003 } },
        { "reversed range, inner part", false, 0x1004, 0x1000, PM_REMOVE, 0, { 0x1001, 0x1002, 0x1003 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WinPostMsg(a, 0x1001, 1, 0));
        ASSERT_TRUE(WinPostMsg(b, 0x1002, 2, 0));
        ASSERT_TRUE(WinPostMsg(a, 0x1003, 3, 0));
        QMSG q;
        BOOL found = WinPeekMsg(hab, &q, row.filterB ? b : 0, row.first, row.last, row.option);
        EXPECT_EQ(found != FALSE, row.expected != 0);
        if (found) {
            EXPECT_EQ(q.msg, row.expected);
        }
        // Also drains the queue, so the next row starts from its own three posts.
        EXPECT_EQ(remaining(), row.left);
    }
}

// A range look-up answers from what is queued of each number: taking one
// of two messages of a number leaves the other findable, taking both
// leaves none.
TEST_F(QueueTest, RangePeekFollowsWhatIsTakenOfANumber)
{
    // mp1 numbers the posts, which tells the two messages 0x1003 apart.
    ASSERT_TRUE(WinPostMsg(a, 0x1003, 1, 0));
    ASSERT_TRUE(WinPostMsg(a, 0x1001, 2, 0));
    ASSERT_TRUE(WinPostMsg(b, 0x1003, 3, 0));
    QMSG q;
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0x1003, 0x1003, PM_REMOVE));
    EXPECT_EQ(q.mp1, 1u);
    // The first 0x1003 was taken from in front of 0x1001; the range must now lead to the later
    // one, and leave it in place.
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0x1003, 0x1003, PM_NOREMOVE));
    EXPECT_EQ(q.mp1, 3u);
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, 0x1001u);
    // Takes the second 0x1003 by an unfiltered read, so the range look-ups that follow must notice
    // a removal they did not make.
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.mp1, 3u);
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0x1003, 0x1003, PM_NOREMOVE));
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0x1000, 0x2000, PM_NOREMOVE));
}

TEST_F(QueueTest, GetMsgKeepsOrderAndEndsAtQuit)
{
    ASSERT_TRUE(WinPostMsg(a, 0x1001, 11, 12));
    // The quit sits between two posts: reading stops there with FALSE, and 0x1002 behind it stays
    // queued.
    ASSERT_TRUE(WinPostQueueMsg(hmq, WM_QUIT, 0, 0));
    ASSERT_TRUE(WinPostMsg(b, 0x1002, 0, 0));
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.hwnd, a);
    EXPECT_EQ(q.msg, 0x1001u);
    EXPECT_EQ(q.mp1, 11u);
    EXPECT_EQ(q.mp2, 12u);
    EXPECT_EQ(WinDispatchMsg(hab, &q), 0u);
    EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
    EXPECT_EQ(remaining(), std::vector<ULONG> { 0x1002 });
    // Locked only after the dispatch; recordProc takes the same lock on this thread.
    std::lock_guard<std::mutex> guard(g_seenLock);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].mp1, 11u);
}

TEST_F(QueueTest, FullQueueAndGoneWindowRefusePosts)
{
    // A queue's size is fixed when it is made and a thread may have only one, so the old one goes
    // first. hmq is set anew for TearDown, and a is made again to belong to the new queue; b is
    // not used here.
    WinDestroyMsgQueue(hmq);
    hmq = WinCreateMsgQueue(hab, 3);
    ASSERT_NE(hmq, 0u);
    a = WinCreateWindow(HWND_OBJECT, "QueueTest", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(WinPostMsg(a, WM_USER, 0, 0)) << i;
    EXPECT_FALSE(WinPostMsg(a, WM_USER, 0, 0));
    EXPECT_EQ(WinGetLastError(hab), PMERR_QUEUE_FULL);
    // Called only to empty the queue.
    remaining();
    EXPECT_TRUE(WinPostMsg(a, WM_USER, 0, 0)) << "room again once read";

    ASSERT_TRUE(WinDestroyWindow(a));
    EXPECT_FALSE(WinIsWindow(hab, a));
    EXPECT_FALSE(WinPostMsg(a, WM_USER, 0, 0));
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_HWND);
    HWND again = WinCreateWindow(HWND_OBJECT, "QueueTest", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    EXPECT_NE(again, a) << "a new window never takes a gone window's handle";
    EXPECT_FALSE(WinPostMsg(a, WM_USER, 0, 0));
}

// A read takes all queued posts out at once; until each is read they still
// fill the queue, and later posts come after them.
TEST_F(QueueTest, MessagesBeingReadStillFillTheQueue)
{
    // Again a queue of three in place of the fixture's, with a new window on it.
    WinDestroyMsgQueue(hmq);
    hmq = WinCreateMsgQueue(hab, 3);
    ASSERT_NE(hmq, 0u);
    a = WinCreateWindow(HWND_OBJECT, "QueueTest", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    for (ULONG n = 1; n <= 3; ++n)
        ASSERT_TRUE(WinPostMsg(a, WM_USER + n, 0, 0)) << n;
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_USER + 1);
    // Reading one of three makes room for exactly one: 3 - 1 + 1 is 3 again, so the next post is
    // refused.
    EXPECT_TRUE(WinPostMsg(a, WM_USER + 4, 0, 0));
    EXPECT_FALSE(WinPostMsg(a, WM_USER + 5, 0, 0));
    EXPECT_EQ(WinGetLastError(hab), PMERR_QUEUE_FULL);
    MQINFO info {};
    ASSERT_TRUE(WinQueryQueueInfo(hmq, &info, sizeof info));
    // Counts the two messages taken out but not yet read together with the one posted later.
    EXPECT_EQ(info.cmsgs, 3u);
    EXPECT_EQ(remaining(), (std::vector<ULONG> { WM_USER + 2, WM_USER + 3, WM_USER + 4 }));
}

TEST_F(QueueTest, TimersComeWhenDueAfterPostedMessages)
{
    ASSERT_EQ(WinStartTimer(hab, a, 7, 1), 7u);
    // Lets the 1 ms timer fall due before the post, or the order of the two would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(WinPostMsg(b, 0x1002, 0, 0));
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, 0x1002u) << "a due timer waits behind posted messages";
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_TIMER);
    EXPECT_EQ(q.hwnd, a);
    EXPECT_EQ(q.mp1, 7u);
    // Nothing is posted now, so this waits for the next tick.
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0)) << "the timer repeats";
    EXPECT_EQ(q.msg, WM_TIMER);

    ASSERT_TRUE(WinStopTimer(hab, a, 7));
    EXPECT_FALSE(WinStopTimer(hab, a, 7));
    // Time for several ticks of a 1 ms timer: the empty queue shows that it stopped and left no
    // late WM_TIMER behind.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(WinStartTimer(hab, 0x0BADF00D, 1, 1), 0u);
}

TEST_F(QueueTest, PaintComesLastAndUntilValidated)
{
    ASSERT_TRUE(WinInvalidateRect(a, nullptr, FALSE));
    ASSERT_TRUE(WinInvalidateRect(a, nullptr, FALSE)) << "twice is still one paint";
    // Posted after the window became invalid, yet it must be read before the paint.
    ASSERT_TRUE(WinPostMsg(b, 0x1002, 0, 0));
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.msg, 0x1002u);
    // With validation off, PM_REMOVE does not use up the paint: both rounds get WM_PAINT for the
    // same window.
    g_validateOnPaint = false;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) << round;
        EXPECT_EQ(q.msg, WM_PAINT);
        EXPECT_EQ(q.hwnd, a);
        WinDispatchMsg(hab, &q);
    }
    // Validating by hand ends the repeats without another dispatch.
    ASSERT_TRUE(WinValidateRect(a, nullptr, FALSE));
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));

    g_validateOnPaint = true;
    ASSERT_TRUE(WinInvalidateRect(a, nullptr, FALSE));
    ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
    WinDispatchMsg(hab, &q);
    EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) << "the default procedure validates";
}

} // namespace
