/*
 * Runs threads through creation, waiting, suspension, ending and the critical section. A thread
 * function that has something to report stores it in a global atomic; the test clears that global
 * where an old value could mislead, creates the thread, waits for it and only then reads the
 * result. DosWaitThread also reaps the thread it finds. The tests collect their threads before
 * they return, and the check that no other thread exists depends on this.
 */
#include "tests/support/TemporaryPrefix.h"
#include <halvix/kernel.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

hx::test::TemporaryPrefix g_prefix;

// What probeThread saw of itself. The members are atomic because one thread writes them and
// another reads them.
struct StackProbe {
    std::atomic<size_t> stackSize { 0 };
    std::atomic<ULONG> ordinal { 0 };
};
StackProbe g_probe;

void probeThread(ULONG)
{
    pthread_attr_t attr;
    // Asks for the stack the running thread really has, not the size requested. On failure the
    // stored size is left alone, and the 0 set by the stack test then fails its comparison.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        g_probe.stackSize.store(size);
        pthread_attr_destroy(&attr);
    }
    TIB* tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    // 0 stands for no information block and cannot equal the ordinal of a created thread.
    g_probe.ordinal.store(tib ? tib->tib_ptib2->tib2_ultid : 0);
}

TEST(Threads, TheStackIsAtLeastWhatWasAskedFor)
{
    for (ULONG asked : { 0u, 4096u, 20480u, 1024u * 1024u, 8u * 1024u * 1024u }) {
        SCOPED_TRACE(asked);
        // Cleared in each round, so that the size seen in the round before cannot pass for this
        // one.
        g_probe.stackSize.store(0);
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, probeThread, 0, CREATE_READY, asked), NO_ERROR);
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        // A request of 0 is held to the platform minimum, while 1 MiB must be met with at least
        // 1048576 bytes.
        EXPECT_GE(g_probe.stackSize.load(), std::max<size_t>(asked, PTHREAD_STACK_MIN));
        EXPECT_EQ(g_probe.ordinal.load(), tid);
    }
}

TEST(Threads, TheMainThreadIsOneAndNewThreadsGetOtherOrdinals)
{
    TIB* tib = nullptr;
    PIB* pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), NO_ERROR);
    EXPECT_EQ(tib->tib_ptib2->tib2_ultid, 1u);
    EXPECT_EQ(tib->tib_ordinal, 1u);
    EXPECT_EQ(pib->pib_ulpid, static_cast<ULONG>(getpid()));

    TID a = 0;
    TID b = 0;
    ASSERT_EQ(DosCreateThread(&a, probeThread, 0, 0, 65536), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&a, DCWW_WAIT), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&b, probeThread, 0, 0, 65536), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&b, DCWW_WAIT), NO_ERROR);
    EXPECT_GT(a, 1u);
    EXPECT_GT(b, 1u);
    // The first thread was reaped before the second was created, so this also shows that an
    // ordinal is not handed out again at once.
    EXPECT_NE(a, b);
}

TEST(Threads, AForeignThreadGetsItsOwnOrdinal)
{
    std::atomic<ULONG> seen { 0 };
    // This thread does not come from DosCreateThread, yet it must find an information block with
    // an ordinal other than the main thread's 1.
    std::thread t([&] {
        TIB* tib = nullptr;
        DosGetInfoBlocks(&tib, nullptr);
        seen.store(tib->tib_ptib2->tib2_ultid);
    });
    t.join();
    EXPECT_GT(seen.load(), 1u);
}

// A latch that opens once and has no way to close: a thread that arrives after release() passes
// straight through, because wait() tests the flag before it sleeps.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so a waiter cannot miss the change between testing the flag and
        // going to sleep.
        open = true;
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return open; });
    }
};
Gate* g_gate = nullptr;

void gatedThread(ULONG)
{
    g_gate->wait();
}

TEST(Threads, WaitingTellsRunningFromEndedAndFindsAnyThread)
{
    Gate gate;
    // The gate lives on this test's stack, so the thread must be collected before the test
    // returns; the wait for any thread below does that.
    g_gate = &gate;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, gatedThread, 0, 0, 65536), NO_ERROR);
    // The call takes the ordinal by address and may write to it, so a copy is passed and tid stays
    // good for comparing.
    TID probe = tid;
    EXPECT_EQ(DosWaitThread(&probe, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    gate.release();
    // 0 asks for whichever thread ends, and the call puts that thread's ordinal here.
    TID any = 0;
    ASSERT_EQ(DosWaitThread(&any, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(any, tid);
    // Reaped: it is gone now.
    probe = tid;
    EXPECT_EQ(DosWaitThread(&probe, DCWW_NOWAIT), ERROR_INVALID_THREADID);
}

TEST(Threads, BadWaitsAreReturnCodes)
{
    struct Case {
        TID tid;
        ULONG option;
        APIRET expected;
    };
    // In the last row both the option and the thread are bad; the expected code shows that the
    // option is judged first.
    const Case cases[] = {
        { 1, DCWW_WAIT, ERROR_INVALID_THREADID }, // ourselves
        { 4242, DCWW_WAIT, ERROR_INVALID_THREADID },
        { 0, DCWW_NOWAIT, ERROR_INVALID_THREADID }, // no other thread exists
        { 2, 7, ERROR_INVALID_PARAMETER },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tid);
        TID tid = c.tid;
        EXPECT_EQ(DosWaitThread(&tid, c.option), c.expected);
    }
    EXPECT_EQ(DosWaitThread(nullptr, DCWW_WAIT), ERROR_INVALID_PARAMETER);
    TID tid = 0;
    EXPECT_EQ(DosCreateThread(&tid, nullptr, 0, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosKillThread(4242), ERROR_INVALID_THREADID);
    EXPECT_EQ(DosResumeThread(4242), ERROR_INVALID_THREADID);
}

std::atomic<int> g_destroyed { 0 };
struct CountsDestruction {
    ~CountsDestruction() { ++g_destroyed; }
};

void exitingThread(ULONG)
{
    CountsDestruction local;
    // The thread ends inside this call, so local is destroyed only if the call unwinds the stack.
    DosExit(EXIT_THREAD, 0);
}

TEST(Threads, ExitThreadEndsTheThreadAndRunsItsDestructors)
{
    g_destroyed.store(0);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, exitingThread, 0, 0, 65536), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(g_destroyed.load(), 1);
}

std::atomic<bool> g_ran { false };
void flagThread(ULONG param)
{
    // True only if the thread ran and its parameter arrived unchanged.
    g_ran.store(param == 77);
}

TEST(Threads, ASuspendedThreadStartsWhenResumed)
{
    g_ran.store(false);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, flagThread, 77, CREATE_SUSPENDED, 65536), NO_ERROR);
    TID probe = tid;
    // A thread that has not started yet counts as running, not as ended.
    EXPECT_EQ(DosWaitThread(&probe, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    EXPECT_FALSE(g_ran.load());
    ASSERT_EQ(DosResumeThread(tid), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_TRUE(g_ran.load());
}

std::atomic<bool> g_passed { false };
void callsTheHost(ULONG)
{
    // The host call at which the critical section holds this thread; the flag after it shows that
    // the thread got past.
    DosSleep(0);
    g_passed.store(true);
}

TEST(Threads, TheCriticalSectionHoldsOtherThreadsAtTheirNextHostCall)
{
    g_passed.store(false);
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR); // nests
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, callsTheHost, 0, 0, 65536), NO_ERROR);
    // Whatever the scheduling, the thread cannot get past its call while
    // the section is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(g_passed.load());
    ASSERT_EQ(DosExitCritSec(), NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Two entries need two exits: after the first one the section is still held once.
    EXPECT_FALSE(g_passed.load());
    ASSERT_EQ(DosExitCritSec(), NO_ERROR);
    // Waiting earlier would be waiting for a thread that cannot get past its call.
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_TRUE(g_passed.load());
    EXPECT_EQ(DosExitCritSec(), ERROR_NOT_OWNER);
}

void endsInsideTheCriticalSection(ULONG)
{
    DosEnterCritSec();
    DosExit(EXIT_THREAD, 0);
}

TEST(Threads, AThreadThatEndsInsideTheCriticalSectionLeavesIt)
{
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, endsInsideTheCriticalSection, 0, 0, 65536), NO_ERROR);
    // Both calls pass the gate only once the thread has ended and left it.
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    // Would be held here if the ended thread still had the section.
    EXPECT_EQ(DosSleep(1), NO_ERROR);
    // The section was freed, not handed on to this thread.
    EXPECT_EQ(DosExitCritSec(), ERROR_NOT_OWNER);
}

TEST(Threads, InformationBlocksCarryTheCommandLineInHostForm)
{
    PIB* pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &pib), NO_ERROR);
    const char* cmd = pib->pib_pchcmd;
    ASSERT_NE(cmd, nullptr);
    // Copies up to the first NUL, which is the program part alone; the arguments come after it.
    std::string program = cmd;
    EXPECT_NE(program.find("kernel_thread_test"), std::string::npos);
    ASSERT_NE(pib->pib_pchenv, nullptr);
}

} // namespace
