// The second device's event latency and idle cost.
//
// Latency: from an event entering the driver to UM_DEVICE_MOTION reaching
// the action window's procedure on a server-like thread, while the device is
// active; events arrive at a random phase of the 30 ms poll, as a user's
// would. Beside it, a bare condition-variable hand-off between two threads.
// Idle: CPU time of the process over 10 s with the driver reader running and
// no events, beside the same 10 s without a reader.
// Gesture: ten moves of (3, 0), each fed by a `halvix mouse move` process,
// after the hand rested 0.3, 1 or 2 s: the share of the motion that reaches
// the action window and the time from the first feed to the first motion,
// with the driver's reads waiting for news (ReadWait, the default) beside
// reads that return at once (ReadWait=0).
#include "tests/support/Process.h"
#include "tests/support/TemporaryPrefix.h"
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindow.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "settings/Settings.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sys/resource.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const ARGV[] = { "velmar", nullptr };

const std::filesystem::path& prefixRoot()
{
    static const hx::test::TemporaryPrefix prefix("hx-input-bench");
    return prefix.root();
}

// The driver's read wait of the devices opened next; empty for the default.
void preparePrefix();

void useReadWait(const std::string& ms)
{
    preparePrefix();
    std::ofstream(prefixRoot() / "system.ini", std::ios::trunc)
        << "[System]\nScreenWidth=1024\nScreenHeight=768\n[Devices]\nSecondPointer=feed\n"
        << (ms.empty() ? "" : "ReadWait=" + ms + "\n");
    hx::Prefix::current().reload();
}

void preparePrefix()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    useReadWait("");
    g_settings.twoEnabled = 1;
    g_settings.func = Settings::FuncScroll;
    g_settings.source = Settings::SourceDriverB;
    g_settings.useLMScroll = 0;
}

// Signals each motion that carries deltas (the end-of-motion markers do not).
class ArrivalWindow : public LiteWindow {
public:
    MRESULT wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        if (msg == UM_DEVICE_MOTION && (mp1 & 0xFFFF) != 0) {
            std::lock_guard guard(lock);
            arrived = Clock::now();
            if (arrivals == 0 || arrived < firstArrived)
                firstArrived = arrived;
            ++arrivals;
            motion += static_cast<std::int16_t>(mp1 & 0xFFFF);
            cv.notify_all();
        }
        return WinDefWindowProc(window, msg, mp1, mp2);
    }
    std::mutex lock;
    std::condition_variable cv;
    Clock::time_point arrived;
    Clock::time_point firstArrived;
    long arrivals = 0;
    long motion = 0;
};

// The server side: a thread with a queue, the window and its loop, and the
// device with its reader.
class ActiveDevice {
public:
    ActiveDevice()
    {
        preparePrefix();
        hx::MouseDriver::shared().reset();
        std::promise<void> ready;
        auto started = ready.get_future();
        m_server = std::thread([this, &ready] {
            LiteWindowResources::threadInit(true);
            window.objectWindowInit();
            ready.set_value();
            messageLoop();
            flushMessages();
            LiteWindowResources::threadTerm();
        });
        started.wait();
        secondMouse = new SecondMouse(ARGV);
        secondMouse->AttachWindows(&window, nullptr);
        secondMouse->StartReader(&SecondMouse::DriverReaderThread);
    }
    ~ActiveDevice()
    {
        g_settings.requestStopReader();
        m_server.join();
        secondMouse->AttachWindows(nullptr, nullptr);
        secondMouse->StopReader();
        delete secondMouse;
        secondMouse = nullptr;
        g_settings.stopReader = 0;
    }
    ArrivalWindow window;

private:
    std::thread m_server;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void report(benchmark::State& state, const std::vector<double>& ms)
{
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}

void BM_DriverEventToActionWindow(benchmark::State& state)
{
    ActiveDevice device;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> phase(0, 29);
    std::vector<double> samples;
    long seen = 0;
    // The first motion after the start is dropped (slow mode); prime it.
    hx::MouseDriver::shared().inject(hx::PointerEvent::motion(1, 0));
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        Clock::time_point sent = Clock::now();
        hx::MouseDriver::shared().inject(hx::PointerEvent::motion(1, 0));
        std::unique_lock lock(device.window.lock);
        if (!device.window.cv.wait_for(lock, std::chrono::seconds(5), [&] { return device.window.arrivals > seen; })) {
            state.SkipWithError("no motion arrived");
            break;
        }
        seen = device.window.arrivals;
        double ms = std::chrono::duration<double, std::milli>(device.window.arrived - sent).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, samples);
}
BENCHMARK(BM_DriverEventToActionWindow)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_BaselineConditionVariableHandOff(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable cv;
    Clock::time_point sent, received;
    long posted = 0, taken = 0;
    bool stop = false;
    std::thread receiver([&] {
        std::unique_lock guard(lock);
        while (!stop) {
            cv.wait(guard, [&] { return stop || posted > taken; });
            if (posted > taken) {
                taken = posted;
                received = Clock::now();
                cv.notify_all();
            }
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        std::unique_lock guard(lock);
        sent = Clock::now();
        ++posted;
        cv.notify_all();
        cv.wait(guard, [&] { return taken == posted; });
        double ms = std::chrono::duration<double, std::milli>(received - sent).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    cv.notify_all();
    receiver.join();
    report(state, samples);
}
BENCHMARK(BM_BaselineConditionVariableHandOff)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

// Beside this program's directory: build/bench/.. /tools/halvix.
const std::filesystem::path& halvixProgram()
{
    static const std::filesystem::path program
        = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "halvix";
    return program;
}

void halvixMouseMove(const std::filesystem::path& halvix, int dx, int dy)
{
    hx::test::ProcessOptions options;
    options.args = { halvix.string(), "mouse", "move", std::to_string(dx), std::to_string(dy) };
    options.stdinFrom = hx::test::StdIn::Inherit;
    options.stdoutTo = hx::test::StdOut::Inherit;
    options.stderrTo = hx::test::StdErr::Inherit;
    hx::test::runProcess(options, std::chrono::seconds(60));
}

// One gesture after each pause; readWait "" is the default.
void gestureAfterPause(benchmark::State& state, const std::string& readWait)
{
    useReadWait(readWait);
    auto pause = std::chrono::milliseconds(state.range(0));
    const std::filesystem::path& halvix = halvixProgram();
    std::vector<double> shares, firsts;
    {
        ActiveDevice device;
        // The reader starts in its idle run; a first gesture puts it where a
        // user's hand leaves it.
        for (int i = 0; i < 10; ++i)
            halvixMouseMove(halvix, 3, 0);
        for (auto _ : state) {
            std::this_thread::sleep_for(pause);
            long before = 0;
            {
                std::lock_guard guard(device.window.lock);
                device.window.arrivals = 0;
                before = device.window.motion;
            }
            Clock::time_point fed = Clock::now();
            for (int i = 0; i < 10; ++i)
                halvixMouseMove(halvix, 3, 0);
            // Whatever arrives within the next second belongs to the gesture.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::lock_guard guard(device.window.lock);
            shares.push_back(100.0 * static_cast<double>(device.window.motion - before) / 30.0);
            double first = device.window.arrivals > 0
                ? std::chrono::duration<double, std::milli>(device.window.firstArrived - fed).count()
                : 1000.0;
            firsts.push_back(first);
            state.SetIterationTime(first / 1000.0);
        }
    }
    state.counters["motion_pct_min"] = percentile(shares, 0.0);
    state.counters["first_ms_median"] = percentile(firsts, 0.5);
    state.counters["first_ms_max"] = percentile(firsts, 1.0);
    useReadWait("");
}

// Pauses of 0.3, 1 and 2 s, five gestures each.
void gestureRuns(benchmark::internal::Benchmark* b)
{
    b->Arg(300)->Arg(1000)->Arg(2000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}

void BM_GestureAfterPause(benchmark::State& state)
{
    gestureAfterPause(state, "");
}
BENCHMARK(BM_GestureAfterPause)->Apply(gestureRuns);

void BM_BaselineGestureReadsAtOnce(benchmark::State& state)
{
    gestureAfterPause(state, "0");
}
BENCHMARK(BM_BaselineGestureReadsAtOnce)->Apply(gestureRuns);

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void idleFor10s(benchmark::State& state, bool withReader)
{
    for (auto _ : state) {
        std::unique_ptr<ActiveDevice> device;
        if (withReader) {
            device = std::make_unique<ActiveDevice>();
            // Let the loop fall into its slow mode first: its idle run is a
            // hundred reads of up to ReadWait (30 ms) each.
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        }
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        long switches = usage.ru_nvcsw + usage.ru_nivcsw;
        double before = processCpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double cpu = processCpuMs() - before;
        ::getrusage(RUSAGE_SELF, &usage);
        state.counters["cpu_ms_per_10s"] = cpu;
        // Every wake-up of a sleeping thread of the process is a switch;
        // the bench thread's own sleep counts one.
        state.counters["wakeups_per_s"] = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw - switches) / 10.0;
        state.SetIterationTime(cpu / 1000.0);
    }
}

void BM_IdleReaderCpu10s(benchmark::State& state)
{
    idleFor10s(state, true);
}
BENCHMARK(BM_IdleReaderCpu10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BaselineNoReaderCpu10s(benchmark::State& state)
{
    idleFor10s(state, false);
}
BENCHMARK(BM_BaselineNoReaderCpu10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
