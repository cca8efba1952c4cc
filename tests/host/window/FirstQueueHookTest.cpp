// The hooks the families above the window system add to the first message
// queue: they run once, on the thread that makes the process's first queue,
// before that call returns; later queues and late hooks run nothing. This
// program links the window family alone, so no other hook is there.
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/host/FirstQueueHook.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const bool prefixReady = wintest::install();

std::atomic<int> g_firstRuns { 0 };
std::atomic<int> g_secondRuns { 0 };
std::atomic<int> g_lateRuns { 0 };
std::atomic<std::thread::id> g_ranOn {};
std::atomic<int> g_order { 0 };
std::atomic<int> g_firstOrder { 0 };
std::atomic<int> g_secondOrder { 0 };

void firstHook()
{
    g_firstRuns.fetch_add(1);
    g_ranOn.store(std::this_thread::get_id());
    g_firstOrder.store(++g_order);
}

void secondHook()
{
    g_secondRuns.fetch_add(1);
    g_secondOrder.store(++g_order);
}

void lateHook()
{
    g_lateRuns.fetch_add(1);
}

TEST(FirstQueueHook, RunsOnceWithTheFirstQueueInTheOrderAdded)
{
    ASSERT_TRUE(prefixReady);
    hx::addFirstQueueHook(&firstHook);
    hx::addFirstQueueHook(&secondHook);
    EXPECT_EQ(g_firstRuns.load(), 0) << "nothing runs before a queue exists";

    std::thread maker([] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        EXPECT_NE(hmq, 0u);
        EXPECT_EQ(g_firstRuns.load(), 1) << "the hooks ran before the first queue's call returned";
        EXPECT_EQ(g_ranOn.load(), std::this_thread::get_id());
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    maker.join();
    EXPECT_EQ(g_secondRuns.load(), 1);
    EXPECT_LT(g_firstOrder.load(), g_secondOrder.load());

    hx::addFirstQueueHook(&lateHook);
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    EXPECT_EQ(g_firstRuns.load(), 1) << "a later queue runs no hook again";
    EXPECT_EQ(g_secondRuns.load(), 1);
    EXPECT_EQ(g_lateRuns.load(), 0) << "a hook added after the first queue never runs";
}

} // namespace
