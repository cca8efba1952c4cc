// For the idle benchmarks: an idle process's wake-ups and processor time
// over a span of 10 s, once its start-up is over.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <chrono>

namespace hx::bench {

constexpr std::chrono::seconds IdleSpan { 10 };

// Start-up, the scene's applications and the reader's fast polls are over
// once half a second passes with no more wake-ups than the slow mode's;
// false when that has not come within a minute.
bool settle(pid_t pid);
// Each iteration one span: wakeups_per_s, cpu_ms_per_10s and
// run_ms_per_10s as counters, the time on a processor as its time.
void measureIdle(benchmark::State& state, pid_t pid);
// The same of the baseline: a child that sleeps 500 ms at a time and does
// nothing else, the least an idle server can cost.
void measureSleeper(benchmark::State& state);

} // namespace hx::bench
