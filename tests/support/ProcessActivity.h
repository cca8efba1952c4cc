// For tests and benchmarks: how often a process (or one of its threads) woke
// and how much processor time it used, from /proc. An idle daemon's figures
// hardly move between two readings.
#pragma once

#include <sys/types.h>

namespace hx::test {

struct Activity {
    // Voluntary and involuntary context switches: every wake-up counts.
    long wakeUps = 0;
    // User and system time of /proc/<pid>/stat, in whole clock ticks.
    double cpuMs = 0;
    // Time on a processor to the nanosecond (schedstat of each thread).
    double runMs = 0;
    // Time ready to run but kept waiting for a processor (schedstat): a
    // process starved by a loaded machine neither runs nor switches, and
    // looks idle without being so.
    double waitMs = 0;
};

// Every thread of the process; a process that is gone reads as zeros.
Activity processActivity(pid_t pid);
// One thread (its Linux thread id) of the process.
Activity threadActivity(pid_t pid, pid_t tid);

} // namespace hx::test
