// A thread blocked in a host wait sleeps until something is for it: no
// wake-ups of its own while nothing happens, and a kill still ends it
// wherever in the wait it lands.
#include "tests/support/BlockingComPort.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/devices.h>
#include <halvix/files.h>
#include <halvix/kernel.h>
#include <halvix/window.h>

#include "tests/support/Eventually.h"
#include "tests/support/ProcessActivity.h"
#include "tests/support/BlockingComPort.h"
#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using hx::test::eventually;

hx::test::TemporaryPrefix g_prefix;

std::atomic<pid_t> g_linuxTid { 0 };
std::atomic<bool> g_returned { false };

// What the waiters block on; made by each case's set-up.
HEV g_event = 0;
HMTX g_mutex = 0;
HFILE g_port = 0;
TID g_sleeperTid = 0;

void sleepForever(ULONG)
{
    DosSleep(SEM_INDEFINITE_WAIT);
}

void waitForSleeper(ULONG)
{
    DosWaitThread(&g_sleeperTid, DCWW_WAIT);
}

void waitForEvent(ULONG)
{
    DosWaitEventSem(g_event, SEM_INDEFINITE_WAIT);
}

void requestMutex(ULONG)
{
    DosRequestMutexSem(g_mutex, SEM_INDEFINITE_WAIT);
}

void getMessage(ULONG)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    QMSG qmsg;
    WinGetMsg(hab, &qmsg, 0, 0, 0);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

void readSerial(ULONG)
{
    char buf[8];
    ULONG got = 0;
    DosRead(g_port, buf, sizeof buf, &got);
}

struct Waiter {
    const char* name;
    PFNTHREAD body;
    void (*setUp)();
    void (*tearDown)();
};

void noSetUp()
{
}

void openPort()
{
    hx::test::TemporaryPrefix::writeSystemIni("[Devices]\nCOM1=mouse\n");
    ASSERT_EQ(hx::test::openBlockingComPort("COM1", &g_port), 0u);
}

const Waiter waiters[] = {
    { "DosSleep", sleepForever, noSetUp, noSetUp },
    { "private event", waitForEvent, [] { ASSERT_EQ(DosCreateEventSem(nullptr, &g_event, 0, FALSE), 0u); },
        [] { EXPECT_EQ(DosCloseEventSem(g_event), 0u); } },
    { "named event", waitForEvent,
        [] { ASSERT_EQ(DosCreateEventSem("\\SEM32\\IDLEWAIT\\EVENT", &g_event, 0, FALSE), 0u); },
        [] { EXPECT_EQ(DosCloseEventSem(g_event), 0u); } },
    { "mutex request", requestMutex, [] { ASSERT_EQ(DosCreateMutexSem(nullptr, &g_mutex, 0, TRUE), 0u); },
        [] {
            EXPECT_EQ(DosReleaseMutexSem(g_mutex), 0u);
            EXPECT_EQ(DosCloseMutexSem(g_mutex), 0u);
        } },
    { "DosWaitThread", waitForSleeper, [] { ASSERT_EQ(DosCreateThread(&g_sleeperTid, sleepForever, 0, 0, 65536), 0u); },
        [] {
            EXPECT_EQ(DosKillThread(g_sleeperTid), 0u);
            EXPECT_EQ(DosWaitThread(&g_sleeperTid, DCWW_WAIT), 0u);
        } },
    { "WinGetMsg", getMessage, noSetUp, noSetUp },
    { "serial read", readSerial, openPort, [] { EXPECT_EQ(DosClose(g_port), 0u); } },
};

bool asleep(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

long wakeUpsOf(pid_t tid)
{
    return hx::test::threadActivity(::getpid(), tid).wakeUps;
}

// The thread's body, with its Linux id published for /proc.
PFNTHREAD g_body = nullptr;
void published(ULONG arg)
{
    g_linuxTid.store(::gettid());
    g_body(arg);
    g_returned.store(true);
}

bool ended(TID tid)
{
    TID probe = tid;
    return DosWaitThread(&probe, DCWW_NOWAIT) != ERROR_THREAD_NOT_TERMINATED;
}

TEST(IdleWait, ABlockedThreadDoesNotWakeUntilSomethingIsForIt)
{
    for (const Waiter& w : waiters) {
        SCOPED_TRACE(w.name);
        w.setUp();
        g_linuxTid.store(0);
        g_returned.store(false);
        g_body = w.body;
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, published, 0, 0, 65536), 0u);
        ASSERT_TRUE(eventually([] { return g_linuxTid.load() != 0 && asleep(g_linuxTid.load()); }));
        // Let the wait settle: a message queue's first wait may follow a
        // start-up of its own.
        std::this_thread::sleep_for(50ms);
        pid_t linuxTid = g_linuxTid.load();
        long before = wakeUpsOf(linuxTid);
        std::this_thread::sleep_for(500ms);
        long wakeUps = wakeUpsOf(linuxTid) - before;
        // A waiter that looked for a kill every 50 ms woke 10 times here.
        EXPECT_LE(wakeUps, 2);
        EXPECT_EQ(DosKillThread(tid), 0u);
        EXPECT_TRUE(eventually([tid] { return ended(tid); }));
        EXPECT_FALSE(g_returned.load()) << "the wait ended by the kill";
        w.tearDown();
    }
}

// A kill that lands anywhere in the wait, also between the waiter's check
// for it and its sleep, ends the thread: nothing else would wake it here.
TEST(IdleWait, AKillEndsTheWaitWhereverItLands)
{
    for (const Waiter& w : waiters) {
        SCOPED_TRACE(w.name);
        w.setUp();
        g_body = w.body;
        for (int round = 0; round < 100; ++round) {
            TID tid = 0;
            ASSERT_EQ(DosCreateThread(&tid, published, 0, 0, 65536), 0u);
            // Spread the kill over the thread's way into its wait.
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round * 3);
            while (std::chrono::steady_clock::now() < until) { }
            EXPECT_EQ(DosKillThread(tid), 0u);
            ASSERT_TRUE(eventually([tid] { return ended(tid); })) << "round " << round;
        }
        w.tearDown();
    }
}

} // namespace
