// Per-thread resources: made on first use, one record per thread, adopted
// queues, the list's mutex made and closed with the list, shutdown
// cancellation, and the fatal report of a failed mutex request.
#include "tests/lite/LiteTestPrefix.h"

#include "lite/LiteWindowResources.h"

#include <halvix/kernel.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <csignal>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

// Follows a thread's record from first use to release, and the mutex that guards the list of
// records. threadInit, anchorBlock and messageQueue make the record when the thread has none, and
// threadTerm drops only the caller's own. The mutex exists as long as some record does, so each
// thread that made one must release it before listMutex reads 0 again. Most tests therefore run on
// fresh threads, which start without a record.
const bool prefixReady = litetest::install();

// Joins before returning, so the callable may capture the caller's locals by reference and the
// caller can read what it wrote without locking.
template <typename F> void onNewThread(F&& f)
{
    std::thread(std::forward<F>(f)).join();
}

bool queueExists(HMQ hmq)
{
    // Serves only as a buffer; the answer is whether the query succeeds. With HMQ_CURRENT it asks
    // about the calling thread's queue.
    MQINFO info;
    return WinQueryQueueInfo(hmq, &info, sizeof info) != FALSE;
}

TEST(LiteWindowResources, ReleaseWithoutRecordLeavesNoMutex)
{
    ASSERT_TRUE(prefixReady);
    onNewThread([] {
        LiteWindowResources::threadTerm();
        EXPECT_EQ(LiteWindowResources::listMutex(), 0u);
        EXPECT_FALSE(queueExists(HMQ_CURRENT));
    });
}

TEST(LiteWindowResources, MadeOnFirstUseOncePerThreadAndReleased)
{
    onNewThread([] {
        HAB hab = LiteWindowResources::anchorBlock();
        ASSERT_NE(hab, 0u);
        EXPECT_EQ(LiteWindowResources::anchorBlock(), hab);
        HMQ hmq = LiteWindowResources::messageQueue();
        ASSERT_NE(hmq, 0u);
        MQINFO info;
        // Asks the system and not the toolkit, to compare the recorded queue with the real one.
        ASSERT_TRUE(WinQueryQueueInfo(HMQ_CURRENT, &info, sizeof info));
        EXPECT_EQ(info.hmq, hmq) << "the record holds the thread's own queue";
        EXPECT_NE(LiteWindowResources::listMutex(), 0u);

        HMQ otherQueue = 0;
        // Runs while the outer record is alive, so the inner release must leave the list and its
        // mutex in place.
        onNewThread([&] {
            otherQueue = LiteWindowResources::messageQueue();
            LiteWindowResources::threadTerm();
        });
        EXPECT_NE(otherQueue, hmq) << "another thread gets a record of its own";
        EXPECT_NE(LiteWindowResources::listMutex(), 0u) << "our record still holds the list";
        EXPECT_EQ(LiteWindowResources::messageQueue(), hmq);

        LiteWindowResources::threadTerm();
        EXPECT_FALSE(queueExists(hmq));
        EXPECT_EQ(LiteWindowResources::listMutex(), 0u);
        EXPECT_TRUE(LiteWindowResources::threadInit(false)) << "a later call starts over";
        EXPECT_NE(LiteWindowResources::listMutex(), 0u);
        LiteWindowResources::threadTerm();
    });
}

TEST(LiteWindowResources, AdoptsAQueueTheThreadAlreadyHas)
{
    onNewThread([] {
        // The queue is made directly, before the first toolkit call, so the toolkit finds one when
        // it makes the record.
        HAB hab = WinInitialize(0);
        HMQ mine = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(mine, 0u);
        EXPECT_EQ(LiteWindowResources::messageQueue(), mine);
        LiteWindowResources::threadTerm();
        EXPECT_FALSE(queueExists(mine)) << "releasing the record destroys the adopted queue";
    });
}

TEST(LiteWindowResources, CancelledQueueGetsNoShutdownQuit)
{
    // ready holds back the signals until the server thread has cancelled its shutdown quit; check
    // holds back its look at the queue until both rounds are over.
    std::promise<void> ready, check;
    std::promise<bool> sawQuit;
    auto checkNow = check.get_future();
    std::thread server([&] {
        ASSERT_TRUE(LiteWindowResources::threadInit(false));
        HAB first = LiteWindowResources::anchorBlock();
        // The flag on an existing record cancels for it, with no new record.
        ASSERT_TRUE(LiteWindowResources::threadInit(true));
        EXPECT_EQ(LiteWindowResources::anchorBlock(), first);
        ready.set_value();
        // Waits without fetching messages, so a quit posted meanwhile would still be in the queue
        // for the peek.
        checkNow.wait();
        QMSG q;
        sawQuit.set_value(WinPeekMsg(first, &q, 0, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE);
        LiteWindowResources::threadTerm();
    });
    ready.get_future().wait();
    ASSERT_TRUE(LiteWindowResources::threadInit(false));
    HAB hab = LiteWindowResources::anchorBlock();
    // Two signals: our second quit shows the first round is complete.
    for (int round = 0; round < 2; ++round) {
        // The signal reaches this thread as WM_QUIT, for which WinGetMsg returns FALSE. The call
        // blocks until then, so each round ends with a delivered quit.
        ASSERT_EQ(::raise(SIGTERM), 0);
        QMSG q;
        EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0)) << round;
    }
    check.set_value();
    EXPECT_FALSE(sawQuit.get_future().get());
    server.join();
    LiteWindowResources::threadTerm();
}

TEST(LiteWindowResourcesDeathTest, FailedMutexRequestIsFatalWithItsCode)
{
    // The child closes the mutex itself, so the next request in getThreadResource fails with 6,
    // which becomes the exit code. Its standard output is joined to standard error, hence the line
    // twice.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            ::dup2(2, 1);
            LiteWindowResources::threadInit(false);
            // The list's mutex disappears behind the toolkit's back.
            DosCloseMutexSem(LiteWindowResources::listMutex());
            LiteWindowResources::anchorBlock();
        },
        testing::ExitedWithCode(6),
        "Error: Base OS Error in function DosRequestMutexSem RC=6/0x6 in procedure "
        "LiteWindowResources::getThreadResource Parm=0\n"
        "Error: Base OS Error in function DosRequestMutexSem RC=6/0x6 in procedure "
        "LiteWindowResources::getThreadResource Parm=0\n"
        "\\[Fatal Error\\]");
}

} // namespace
