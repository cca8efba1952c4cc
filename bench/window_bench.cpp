// Message flow between threads: a post to another thread's window and the
// answer posted back, beside a bare mutex and condition variable
// ping-pong; posts per second into a queue another thread drains, beside
// a bounded mutex-and-deque queue that retries when full as ours does; and
// a look for one message number in a full queue beside an empty one.
#include "tests/support/TemporaryPrefix.h"
#include <halvix/window.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

const hx::test::TemporaryPrefix prefix("hx-window-bench");

constexpr ULONG UM_PING = WM_USER + 1;
constexpr ULONG UM_PONG = WM_USER + 2;
std::atomic<HWND> g_back { 0 };

MRESULT echoProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_PING) {
        WinPostMsg(g_back.load(std::memory_order_relaxed), UM_PONG, mp1, 0);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT sinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A thread with a queue and one window of the given class, running its loop.
class LoopThread {
public:
    explicit LoopThread(PFNWP proc)
    {
        std::promise<HWND> made;
        auto ready = made.get_future();
        m_thread = std::thread([&made, proc, this] {
            HAB hab = WinInitialize(0);
            m_hmq.store(WinCreateMsgQueue(hab, 0));
            WinRegisterClass(hab, "BenchLoop", proc, 0, 0);
            made.set_value(
                WinCreateWindow(HWND_OBJECT, "BenchLoop", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr));
            QMSG q;
            while (WinGetMsg(hab, &q, 0, 0, 0))
                WinDispatchMsg(hab, &q);
            WinDestroyMsgQueue(m_hmq.load());
            WinTerminate(hab);
        });
        hwnd = ready.get();
    }
    ~LoopThread()
    {
        WinPostQueueMsg(m_hmq.load(), WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND hwnd = 0;

private:
    std::atomic<HMQ> m_hmq { 0 };
    std::thread m_thread;
};

void BM_WindowPostRoundTrip(benchmark::State& state)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchBack", sinkProc, 0, 0);
    HWND back = WinCreateWindow(HWND_OBJECT, "BenchBack", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    g_back.store(back);
    {
        LoopThread echo(echoProc);
        QMSG q;
        MPARAM n = 0;
        for (auto _ : state) {
            WinPostMsg(echo.hwnd, UM_PING, ++n, 0);
            WinGetMsg(hab, &q, 0, 0, 0);
            benchmark::DoNotOptimize(q.mp1);
        }
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
BENCHMARK(BM_WindowPostRoundTrip)->UseRealTime();

void BM_BareMutexPingPong(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    long ping = 0, pong = 0;
    bool stop = false;
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return stop || ping != pong; });
            if (stop)
                return;
            pong = ping;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(m);
        ++ping;
        cv.notify_all();
        cv.wait(lock, [&] { return pong == ping; });
    }
    {
        std::lock_guard<std::mutex> guard(m);
        stop = true;
    }
    cv.notify_all();
    other.join();
}
BENCHMARK(BM_BareMutexPingPong)->UseRealTime();

void BM_WindowPostsDrainedByAnotherThread(benchmark::State& state)
{
    LoopThread sink(sinkProc);
    long retries = 0;
    for (auto _ : state) {
        // A full queue refuses the post; try again once the reader has room.
        while (!WinPostMsg(sink.hwnd, UM_PING, 0, 0)) {
            ++retries;
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["retries"] = static_cast<double>(retries);
}
BENCHMARK(BM_WindowPostsDrainedByAnotherThread)->UseRealTime();

void BM_BareLockedDequeDrainedByAnotherThread(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<QMSG> queue;
    bool stop = false;
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty() && stop)
                return;
            QMSG q = queue.front();
            queue.pop_front();
            benchmark::DoNotOptimize(q);
        }
    });
    for (auto _ : state) {
        // Bounded as the window queue is: a full deque is tried again once
        // the reader has made room, and only a post that went in counts.
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m);
                if (queue.size() < 4096) {
                    QMSG q;
                    q.msg = UM_PING;
                    queue.push_back(q);
                    break;
                }
            }
            std::this_thread::yield();
        }
        cv.notify_one();
    }
    {
        std::lock_guard<std::mutex> guard(m);
        stop = true;
    }
    cv.notify_all();
    reader.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareLockedDequeDrainedByAnotherThread)->UseRealTime();

// A look for one message number (as the scrolling action's "is more
// motion queued?") in a queue of 4095 other messages, beside the same look
// in an empty queue.
void peekForOneNumber(benchmark::State& state, int others)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchPeek", sinkProc, 0, 0);
    HWND window = WinCreateWindow(HWND_OBJECT, "BenchPeek", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    for (int i = 0; i < others; ++i)
        WinPostMsg(window, UM_PING, 0, 0);
    QMSG q;
    for (auto _ : state)
        benchmark::DoNotOptimize(WinPeekMsg(hab, &q, 0, UM_PONG, UM_PONG, PM_NOREMOVE));
    WinDestroyWindow(window);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

void BM_PeekOneNumberFullQueue(benchmark::State& state)
{
    peekForOneNumber(state, 4095);
}
BENCHMARK(BM_PeekOneNumberFullQueue);

void BM_PeekOneNumberEmptyQueue(benchmark::State& state)
{
    peekForOneNumber(state, 0);
}
BENCHMARK(BM_PeekOneNumberEmptyQueue);

} // namespace

BENCHMARK_MAIN();
