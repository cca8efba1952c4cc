/*
 * Reads a process's activity counters before and after a sleep and turns the differences into
 * rates; measureIdle does not wait for quiet itself, so a process with a start-up phase goes
 * through settle first.
 */
#include "IdleMeasure.h"

#include "tests/support/ProcessActivity.h"
#include "tests/support/ProcessStop.h"

#include <unistd.h>

#include <thread>

namespace hx::bench {

using namespace std::chrono_literals;

bool settle(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        long before = hx::test::processActivity(pid).wakeUps;
        std::this_thread::sleep_for(500ms);
        if (hx::test::processActivity(pid).wakeUps - before <= 5)
            return true;
        // Checked only after a sample, so a quiet half second that ends past the minute still
        // counts.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
}

void measureIdle(benchmark::State& state, pid_t pid)
{
    const double seconds = std::chrono::duration<double>(IdleSpan).count();
    for (auto _ : state) {
        hx::test::Activity before = hx::test::processActivity(pid);
        std::this_thread::sleep_for(IdleSpan);
        hx::test::Activity after = hx::test::processActivity(pid);
        state.counters["wakeups_per_s"] = static_cast<double>(after.wakeUps - before.wakeUps) / seconds;
        state.counters["cpu_ms_per_10s"] = (after.cpuMs - before.cpuMs) * 10.0 / seconds;
        state.counters["run_ms_per_10s"] = (after.runMs - before.runMs) * 10.0 / seconds;
        // 20 ms of running gives 0.02 s, which the library uses only for benchmarks registered
        // with UseManualTime.
        state.SetIterationTime((after.runMs - before.runMs) / 1000.0);
    }
}

void measureSleeper(benchmark::State& state)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child must never leave this loop, or it would carry on into the parent's benchmark
        // code.
        for (;;)
            ::usleep(500 * 1000);
    }
    std::this_thread::sleep_for(600ms);
    measureIdle(state, pid);
    hx::test::stopProcess(pid);
}

} // namespace hx::bench
