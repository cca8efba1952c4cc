// Messages between threads: posts dispatched on the owner's thread, sends
// that wait for the owner's answer, threads sending to each other, and
// destruction of another thread's window.
#include "tests/support/Eventually.h"
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/errors.h>
#include <halvix/kernel.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Tests how windows of one thread behave when another thread posts to, sends to or destroys them.
// Worker owns a thread with a queue, a window and a message loop; workerProc notes what arrives,
// and on which thread, in the shared g_seen, which the tests read through seen(). Posts return
// before they are dispatched, so their effects are polled for, while a send or destroy is checked
// as soon as it returns. The tests that kill a thread start it with DosCreateThread instead and
// learn its window from g_killedThreadsWindow.
const bool prefixReady = wintest::install();

constexpr ULONG UM_DOUBLE = WM_USER + 1;
constexpr ULONG UM_ASK_PEER = WM_USER + 2;
constexpr ULONG UM_FLOOD = WM_USER + 3;

// Guards g_seen, which workerProc fills from whichever thread owns the window.
std::mutex g_lock;
std::vector<wintest::Seen> g_seen;
std::atomic<HWND> g_peer { 0 };

MRESULT workerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    {
        // The inner block drops the lock before the switch. UM_ASK_PEER sends to a window whose
        // workerProc takes the same lock on another thread, so holding it here would leave both
        // waiting.
        std::lock_guard<std::mutex> guard(g_lock);
        g_seen.push_back({ hwnd, msg, mp1, mp2, std::this_thread::get_id() });
    }
    switch (msg) {
    case UM_DOUBLE:
        return mp1 * 2;
    // The added 1 shows that the answer passed through this window: 4 becomes 8 at the peer and 9
    // here.
    case UM_ASK_PEER:
        // Asks the window of the thread that is waiting for us.
        return WinSendMsg(g_peer.load(std::memory_order_relaxed), UM_DOUBLE, mp1, 0) + 1;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// A thread with a queue and one window, running its message loop.
class Worker {
public:
    // Returns once the window handle has arrived. The thread is started in the body because m_id
    // and m_hmq are declared after m_thread and must exist before the lambda writes to them.
    explicit Worker(LONG capacity = 0)
    {
        std::promise<HWND> made;
        auto ready = made.get_future();
        m_thread = std::thread([this, &made, capacity] {
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, capacity);
            m_hmq.store(hmq);
            WinRegisterClass(hab, "Worker", workerProc, 0, 4);
            // A plain field is enough: it is written before set_value, and the constructor's get()
            // makes that write visible to the creating thread.
            m_id = std::this_thread::get_id();
            made.set_value(WinCreateWindow(HWND_OBJECT, "Worker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr));
            QMSG q;
            while (WinGetMsg(hab, &q, 0, 0, 0))
                WinDispatchMsg(hab, &q);
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        });
        hwnd = ready.get();
    }
    ~Worker()
    {
        // WM_QUIT goes to the queue and not to the window, so the loop ends even when a test has
        // already destroyed the window. Without it the join would wait forever.
        WinPostQueueMsg(m_hmq.load(), WM_QUIT, 0, 0);
        m_thread.join();
    }
    std::thread::id id() const { return m_id; }
    HMQ hmq() const { return m_hmq.load(); }

    HWND hwnd = 0;

private:
    std::thread m_thread;
    std::thread::id m_id;
    std::atomic<HMQ> m_hmq { 0 };
};

class CrossThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        // The threads that run waitForever or end at once create "Worker" windows without
        // registering the class themselves; they rely on this call.
        ASSERT_TRUE(WinRegisterClass(hab, "Worker", workerProc, 0, 4));
        std::lock_guard<std::mutex> guard(g_lock);
        g_seen.clear();
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Returns a copy made under the lock, so a caller can walk through it while workers go on
    // recording.
    std::vector<wintest::Seen> seen(ULONG msg)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        std::vector<wintest::Seen> out;
        for (const auto& s : g_seen)
            if (s.msg == msg)
                out.push_back(s);
        return out;
    }
    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(CrossThreadTest, PostsAreDispatchedInOrderOnTheOwnersThread)
{
    Worker worker;
    for (MPARAM i = 0; i < 200; ++i)
        ASSERT_TRUE(WinPostMsg(worker.hwnd, UM_DOUBLE, i, 0));
    // WinPostMsg does not wait for the dispatch, so the worker may still be busy when the loop
    // above ends.
    ASSERT_TRUE(hx::test::eventually([&] { return seen(UM_DOUBLE).size() == 200; }));
    auto got = seen(UM_DOUBLE);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].mp1, i);
        EXPECT_EQ(got[i].thread, worker.id());
    }
}

// Two threads flood a small queue, retrying when it is full, while a third
// sends: nothing is lost, each poster's messages come in its order, the
// queue never holds more than it may, and every send is answered.
TEST_F(CrossThreadTest, FloodedSmallQueueKeepsOrderAndLimit)
{
    constexpr LONG Capacity = 8;
    constexpr MPARAM Each = 3000;
    Worker worker(Capacity);
    // Indexed by poster number, so slot 0 stays unused. Each flooding thread writes its own slot,
    // and the slots are read after both joins, so no lock is needed.
    ULONG mostSeen[3] = { 0, 0, 0 };
    auto flood = [&](MPARAM poster) {
        for (MPARAM i = 0; i < Each; ++i) {
            // The poster sits above bit 20 and the counter below it: poster 2 with i = 5 gives
            // 0x200005. Each must stay below 1048576, or the counter would run into the poster's
            // bits.
            while (!WinPostMsg(worker.hwnd, UM_FLOOD, poster << 20 | i, 0))
                std::this_thread::yield();
            MQINFO info {};
            if (WinQueryQueueInfo(worker.hmq(), &info, sizeof info))
                mostSeen[poster] = std::max(mostSeen[poster], info.cmsgs);
        }
    };
    std::thread first(flood, 1);
    std::thread second(flood, 2);
    MRESULT answers = 0;
    // Each send of 1 is answered with 2, so 200 sends add up to 400.
    for (MPARAM i = 0; i < 200; ++i)
        answers += WinSendMsg(worker.hwnd, UM_DOUBLE, 1, 0);
    first.join();
    second.join();
    EXPECT_EQ(answers, 400u);
    ASSERT_TRUE(hx::test::eventually([&] { return seen(UM_FLOOD).size() == 2 * Each; }));
    MPARAM next[3] = { 0, 0, 0 };
    for (const auto& s : seen(UM_FLOOD)) {
        MPARAM poster = s.mp1 >> 20;
        ASSERT_TRUE(poster == 1 || poster == 2);
        // Comparing with the next expected counter catches a lost, doubled or swapped message at
        // the first place where it shows.
        ASSERT_EQ(s.mp1 & 0xFFFFF, next[poster]) << "poster " << poster;
        ++next[poster];
    }
    EXPECT_LE(std::max(mostSeen[1], mostSeen[2]), ULONG(Capacity));
    // Without this the limit check would also pass if every queue query had failed and left zeros.
    EXPECT_GT(std::max(mostSeen[1], mostSeen[2]), 0u);
}

TEST_F(CrossThreadTest, SendWaitsForTheOwnersAnswerWithOrWithoutQueue)
{
    Worker worker;
    EXPECT_EQ(WinSendMsg(worker.hwnd, UM_DOUBLE, 21, 0), 42u);
    // No polling: the window procedure records the message before it returns the answer that the
    // send waits for.
    ASSERT_EQ(seen(UM_DOUBLE).size(), 1u);
    EXPECT_EQ(seen(UM_DOUBLE)[0].thread, worker.id());

    MRESULT fromBare = 0;
    std::thread([&] { fromBare = WinSendMsg(worker.hwnd, UM_DOUBLE, 5, 0); }).join();
    EXPECT_EQ(fromBare, 10u) << "a thread without a queue can send too";
}

TEST_F(CrossThreadTest, ThreadsSendingToEachOtherBothGetAnswers)
{
    Worker worker;
    // This window belongs to the test's thread, which runs no message loop. It can answer the
    // worker because WinSendMsg handles incoming sends while it waits.
    HWND mine = WinCreateWindow(HWND_OBJECT, "Worker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    g_peer.store(mine, std::memory_order_relaxed);
    // The worker, asked by us, asks our window while we wait for it.
    EXPECT_EQ(WinSendMsg(worker.hwnd, UM_ASK_PEER, 4, 0), 9u);
    auto doubled = seen(UM_DOUBLE);
    ASSERT_EQ(doubled.size(), 1u);
    EXPECT_EQ(doubled[0].thread, std::this_thread::get_id());

    // Two workers sending to each other at the same moment.
    Worker left, right;
    std::atomic<int> started { 0 };
    MRESULT leftAnswer = 0, rightAnswer = 0;
    // Both threads spin until the count reaches 2, so that the two sends start as close together
    // as possible.
    auto sender = [&](HWND to, MRESULT* answer) {
        started.fetch_add(1);
        while (started.load() < 2)
            std::this_thread::yield();
        *answer = WinSendMsg(to, UM_DOUBLE, 3, 0);
    };
    std::thread t1(sender, right.hwnd, &leftAnswer);
    std::thread t2(sender, left.hwnd, &rightAnswer);
    t1.join();
    t2.join();
    EXPECT_EQ(leftAnswer, 6u);
    EXPECT_EQ(rightAnswer, 6u);

    // The right worker asks the left one: 10 becomes 20 there and 21 on the way back.
    g_peer.store(left.hwnd, std::memory_order_relaxed);
    EXPECT_EQ(WinSendMsg(right.hwnd, UM_ASK_PEER, 10, 0), 21u) << "worker to worker, each answering while waiting";
}

TEST_F(CrossThreadTest, DestroyingAnotherThreadsWindowRunsItsDestroyThere)
{
    Worker worker;
    ASSERT_TRUE(WinIsWindow(hab, worker.hwnd));
    ASSERT_TRUE(WinDestroyWindow(worker.hwnd));
    EXPECT_FALSE(WinIsWindow(hab, worker.hwnd));
    // Read without polling, so WM_DESTROY must have been handled on the worker before
    // WinDestroyWindow returned here.
    auto destroyed = seen(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].thread, worker.id());
}

std::atomic<HWND> g_killedThreadsWindow { 0 };

void waitForever(ULONG)
{
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    // Stored after the window is made, so a handle other than 0 tells the test that it can send.
    g_killedThreadsWindow.store(
        WinCreateWindow(HWND_OBJECT, "Worker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr));
    QMSG q;
    while (WinGetMsg(h, &q, 0, 0, 0))
        WinDispatchMsg(h, &q);
}

TEST_F(CrossThreadTest, AThreadKilledInGetMsgEndsAndLosesItsWindows)
{
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, waitForever, 0, CREATE_READY, 65536), NO_ERROR);
    ASSERT_TRUE(hx::test::eventually([] { return g_killedThreadsWindow.load() != 0; }));
    HWND w = g_killedThreadsWindow.load();
    EXPECT_EQ(WinSendMsg(w, UM_DOUBLE, 4, 0), 8u) << "the thread is in its loop";
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    // Waits for the thread's real end; DosKillThread alone would leave the window check racing
    // with the cleanup.
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_FALSE(WinIsWindow(hab, w));
}

// The same number as UM_FLOOD, without a clash: the two go to windows with different procedures.
constexpr ULONG UM_SLEEP = WM_USER + 3;
std::atomic<bool> g_answering { false };

MRESULT sleepingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != UM_SLEEP)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Set before the sleep, so the test kills the thread while a send is being answered. The 7
    // below differs from the 0 that the sender should get.
    g_answering.store(true);
    DosSleep(SEM_INDEFINITE_WAIT);
    return 7;
}

void answerSends(ULONG)
{
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    WinRegisterClass(h, "Sleeper", sleepingProc, 0, 0);
    g_killedThreadsWindow.store(
        WinCreateWindow(HWND_OBJECT, "Sleeper", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr));
    QMSG q;
    while (WinGetMsg(h, &q, 0, 0, 0))
        WinDispatchMsg(h, &q);
}

TEST_F(CrossThreadTest, ASenderGetsZeroWhenTheThreadAnsweringItIsKilled)
{
    // The previous test leaves its dead window's handle here; without the reset the wait below
    // would accept it at once.
    g_killedThreadsWindow.store(0);
    g_answering.store(false);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, answerSends, 0, CREATE_READY, 65536), NO_ERROR);
    ASSERT_TRUE(hx::test::eventually([] { return g_killedThreadsWindow.load() != 0; }));
    // The sender's state outlives a failed test, whose sender may never return.
    auto answer = std::make_shared<std::promise<MRESULT>>();
    auto answered = answer->get_future();
    // Detached, since joining a sender that never returns would hang the test. The handle is
    // copied before the thread starts.
    std::thread([answer, w = g_killedThreadsWindow.load()] {
        answer->set_value(WinSendMsg(w, UM_SLEEP, 0, 0));
    }).detach();
    ASSERT_TRUE(hx::test::eventually([] { return g_answering.load(); }));
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the sender still waits for a thread that has ended";
    EXPECT_EQ(answered.get(), 0u);
}

TEST_F(CrossThreadTest, AThreadThatEndsTakesItsWindowsAlong)
{
    HWND left = 0;
    std::thread([&] {
        // Ends without destroying its window or queue, so the cleanup has to come from the
        // thread's end itself.
        HAB h = WinInitialize(0);
        WinCreateMsgQueue(h, 0);
        left = WinCreateWindow(HWND_OBJECT, "Worker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    }).join();
    ASSERT_NE(left, 0u);
    EXPECT_FALSE(WinIsWindow(hab, left));
    EXPECT_FALSE(WinPostMsg(left, UM_DOUBLE, 0, 0));
    // A live window would answer 2, so 0 means that nobody handled the message.
    EXPECT_EQ(WinSendMsg(left, UM_DOUBLE, 1, 0), 0u);
}

} // namespace
