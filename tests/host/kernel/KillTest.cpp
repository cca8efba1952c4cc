// DosKillThread ends a thread blocked in a host call by unwinding it: its
// destructors run, and no host lock stays held.
#include "tests/support/Eventually.h"
#include <halvix/host/ThreadControl.h>
#include <halvix/kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts destructor runs of Unwound in the victim thread; atomic because the test thread reads it.
std::atomic<int> g_unwound { 0 };
// Set just before a victim enters its wait, so the kill may land shortly before the wait begins or
// inside it.
std::atomic<bool> g_blocking { false };
// Set after the blocking call, so in the blocking cases it stays false unless the call came back
// instead of ending the thread.
std::atomic<bool> g_returned { false };

struct Unwound {
    ~Unwound() { ++g_unwound; }
};

// What the victims block on; set up by each case.
HMTX g_mutex = 0;
HEV g_event = 0;
std::mutex g_hostLock;
std::condition_variable g_hostCv;

// The victims share this shape: a local Unwound, the flag, a wait that nothing but the kill ends,
// and a store that must not be reached.
void sleeper(ULONG)
{
    Unwound u;
    g_blocking.store(true);
    DosSleep(SEM_INDEFINITE_WAIT);
    g_returned.store(true);
}

// The test thread owns the mutex from its creation, so this request blocks.
void mutexWaiter(ULONG)
{
    Unwound u;
    g_blocking.store(true);
    DosRequestMutexSem(g_mutex, SEM_INDEFINITE_WAIT);
    g_returned.store(true);
}

void eventWaiter(ULONG)
{
    Unwound u;
    g_blocking.store(true);
    DosWaitEventSem(g_event, SEM_INDEFINITE_WAIT);
    g_returned.store(true);
}

// Takes the free mutex first and raises the flag afterwards, so the kill finds a thread that owns
// it.
void ownerThatSleeps(ULONG)
{
    Unwound u;
    DosRequestMutexSem(g_mutex, SEM_INDEFINITE_WAIT);
    g_blocking.store(true);
    DosSleep(SEM_INDEFINITE_WAIT);
    g_returned.store(true);
}

void hostLockWaiter(ULONG)
{
    Unwound u;
    std::unique_lock lock(g_hostLock);
    g_blocking.store(true);
    // The predicate stays false and the deadline is the largest time point, so neither can end the
    // wait. Unwinding has to destroy lock, which releases g_hostLock.
    hx::waitUntil(lock, g_hostCv, std::chrono::steady_clock::time_point::max(), [] { return false; });
    g_returned.store(true);
}

// One way of blocking. The functions are plain pointers without captures, so set-up, thread and
// check share their objects through the globals above.
struct KillCase {
    const char* name;
    PFNTHREAD body;
    // Runs before the thread starts, with the blocking object ready.
    void (*setUp)();
    // Checks what the thread left behind.
    void (*check)();
};

const KillCase cases[] = {
    { "sleep", sleeper, [] {}, [] {} },
    { "mutex request", mutexWaiter, [] { ASSERT_EQ(DosCreateMutexSem(nullptr, &g_mutex, 0, TRUE), NO_ERROR); },
        [] {
            // The killed waiter is no longer counted: the mutex can close.
            EXPECT_EQ(DosReleaseMutexSem(g_mutex), NO_ERROR);
            EXPECT_EQ(DosCloseMutexSem(g_mutex), NO_ERROR);
        } },
    { "event wait", eventWaiter, [] { ASSERT_EQ(DosCreateEventSem(nullptr, &g_event, 0, FALSE), NO_ERROR); },
        [] {
            // The event must still work after its waiter was killed, and closing it must not find
            // that waiter counted.
            EXPECT_EQ(DosPostEventSem(g_event), NO_ERROR);
            EXPECT_EQ(DosCloseEventSem(g_event), NO_ERROR);
        } },
    { "named event wait", eventWaiter,
        [] { ASSERT_EQ(DosCreateEventSem("\\SEM32\\KILLTEST\\WAIT", &g_event, 0, FALSE), NO_ERROR); },
        [] {
            EXPECT_EQ(DosPostEventSem(g_event), NO_ERROR);
            EXPECT_EQ(DosCloseEventSem(g_event), NO_ERROR);
        } },
    { "owner of a mutex", ownerThatSleeps, [] { ASSERT_EQ(DosCreateMutexSem(nullptr, &g_mutex, 0, FALSE), NO_ERROR); },
        [] {
            // Asks without waiting: this succeeds only if the owner's death released the mutex.
            EXPECT_EQ(DosRequestMutexSem(g_mutex, SEM_IMMEDIATE_RETURN), NO_ERROR);
            EXPECT_EQ(DosReleaseMutexSem(g_mutex), NO_ERROR);
            EXPECT_EQ(DosCloseMutexSem(g_mutex), NO_ERROR);
        } },
    { "host lock held across the wait", hostLockWaiter, [] {},
        [] {
            // The lock is free only if the victim's unique_lock was destroyed. It is unlocked here
            // only when taken, since unlocking a mutex the thread does not own is undefined.
            bool free = g_hostLock.try_lock();
            EXPECT_TRUE(free);
            if (free)
                g_hostLock.unlock();
        } },
};

TEST(KillThread, EndsAThreadBlockedInAHostCallWithoutLeavingLocks)
{
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are shared by all cases, so they are reset before the next thread starts.
        g_unwound.store(0);
        g_blocking.store(false);
        g_returned.store(false);
        c.setUp();
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, c.body, 0, 0, 65536), NO_ERROR);
        ASSERT_TRUE(hx::test::eventually([] { return g_blocking.load(); }));
        ASSERT_EQ(DosKillThread(tid), NO_ERROR);
        // Returns once the thread has ended, so the flags and the check below see its final state.
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        EXPECT_FALSE(g_returned.load());
        // Exactly one: the stack was unwound, and no destructor ran twice.
        EXPECT_EQ(g_unwound.load(), 1);
        c.check();
    }
}

std::atomic<bool> g_stop { false };
std::atomic<long> g_spins { 0 };
// Spins without any host call, so a kill has no place to take effect until DosSleep. Here
// g_unwound is a marker and no destructor count: 100 would mean that the thread got past DosSleep.
void busyThenHostCall(ULONG)
{
    while (!g_stop.load())
        ++g_spins;
    g_returned.store(true);
    DosSleep(0);
    g_unwound.store(100);
}

TEST(KillThread, AThreadOutsideHostCallsEndsAtItsNextOne)
{
    g_stop.store(false);
    g_spins.store(0);
    g_returned.store(false);
    g_unwound.store(0);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, busyThenHostCall, 0, 0, 65536), NO_ERROR);
    ASSERT_TRUE(hx::test::eventually([] { return g_spins.load() > 0; }));
    // The kill must come before g_stop is set. The other way round, the thread could leave the
    // loop and pass DosSleep before it was killed.
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    g_stop.store(true);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    // True here, unlike in the blocking cases: the thread ran on after the kill up to its next
    // host call.
    EXPECT_TRUE(g_returned.load());
    EXPECT_EQ(g_unwound.load(), 0);
}

// Guards g_ownWoken between the wake callback and the waiter.
std::mutex g_ownWaitMutex;
std::condition_variable g_ownWaitCv;
bool g_ownWoken = false;

// A wait of its own kind around a host wait: the kill must still reach it
// once the inner wait is over.
void nestedWaiter(ULONG)
{
    Unwound u;
    // Registers how to wake this thread on a kill. The callback sets the flag under the mutex, so
    // a wake that comes before the wait is still seen by its predicate.
    hx::KillWakeScope outer([] {
        std::lock_guard lock(g_ownWaitMutex);
        g_ownWoken = true;
        g_ownWaitCv.notify_all();
    });
    // Nobody posts the event, so this inner wait times out after 1 ms. Its end must leave the
    // outer scope's callback in force.
    DosWaitEventSem(g_event, 1);
    bool woken = false;
    {
        std::unique_lock lock(g_ownWaitMutex);
        g_blocking.store(true);
        // The limit lets a lost wake show up as a failed check on g_returned instead of a test
        // that hangs.
        woken = g_ownWaitCv.wait_for(lock, 20s, [] { return g_ownWoken; });
    }
    // The callback merely wakes the thread; this call ends it, after the block above has released
    // the mutex.
    if (woken)
        hx::exitIfKilled();
    g_returned.store(true);
}

TEST(KillThread, ReachesAWaitOfItsOwnKindAroundAHostWait)
{
    g_unwound.store(0);
    g_blocking.store(false);
    g_returned.store(false);
    // Needs no lock, as the thread that shares it does not exist yet.
    g_ownWoken = false;
    ASSERT_EQ(DosCreateEventSem(nullptr, &g_event, 0, FALSE), NO_ERROR);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, nestedWaiter, 0, 0, 65536), NO_ERROR);
    ASSERT_TRUE(hx::test::eventually([] { return g_blocking.load(); }));
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_FALSE(g_returned.load());
    EXPECT_EQ(g_unwound.load(), 1);
    EXPECT_EQ(DosCloseEventSem(g_event), NO_ERROR);
}

TEST(KillThread, OnlyThreadsTheHostStartedCanBeKilled)
{
    EXPECT_EQ(DosKillThread(1), ERROR_INVALID_THREADID);
    std::atomic<ULONG> foreign { 0 };
    // A thread made by the C++ library instead of DosCreateThread. It reads its own id from its
    // information block, and the kill must refuse that id.
    std::thread t([&] {
        TIB* tib = nullptr;
        DosGetInfoBlocks(&tib, nullptr);
        foreign.store(tib->tib_ordinal);
    });
    t.join();
    EXPECT_EQ(DosKillThread(foreign.load()), ERROR_INVALID_THREADID);
}

} // namespace
