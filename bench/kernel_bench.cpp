// The cost of the kernel's semaphores and of the gate every host call
// passes, each beside the plain facility it is built on.
#include "tests/support/TemporaryPrefix.h"
#include <halvix/host/ThreadControl.h>
#include <halvix/kernel.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

namespace {

// At namespace scope, so it is constructed before main runs and outlives every benchmark below.
hx::test::TemporaryPrefix g_prefix;

void BM_StdMutexLockUnlock(benchmark::State& state)
{
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_StdMutexLockUnlock);

void BM_MutexSemRequestRelease(benchmark::State& state)
{
    HMTX m = 0;
    // Created unowned (FALSE), so the first request in the loop takes it; each release undoes its
    // request, leaving the semaphore unowned for the close.
    DosCreateMutexSem(nullptr, &m, 0, FALSE);
    for (auto _ : state) {
        DosRequestMutexSem(m, SEM_INDEFINITE_WAIT);
        DosReleaseMutexSem(m);
    }
    DosCloseMutexSem(m);
}
BENCHMARK(BM_MutexSemRequestRelease);

void BM_AtomicLoad(benchmark::State& state)
{
    std::atomic<int> word { 0 };
    // Nothing else uses the loaded value; DoNotOptimize keeps the compiler from dropping it.
    for (auto _ : state)
        benchmark::DoNotOptimize(word.load());
}
BENCHMARK(BM_AtomicLoad);

void BM_HostCallGate(benchmark::State& state)
{
    for (auto _ : state)
        hx::hostCallGate();
}
BENCHMARK(BM_HostCallGate);

void BM_PrivateEventPostReset(benchmark::State& state)
{
    HEV hev = 0;
    DosCreateEventSem(nullptr, &hev, 0, FALSE);
    ULONG count = 0;
    for (auto _ : state) {
        DosPostEventSem(hev);
        // Without the reset, every post after the first would find the event already posted. Each
        // reset stores 1 in count, the single post since the last one.
        DosResetEventSem(hev, &count);
    }
    DosCloseEventSem(hev);
}
BENCHMARK(BM_PrivateEventPostReset);

void BM_NamedEventPostReset(benchmark::State& state)
{
    HEV hev = 0;
    DosCreateEventSem("\\SEM32\\BENCH\\EVENT", &hev, 0, FALSE);
    ULONG count = 0;
    for (auto _ : state) {
        DosPostEventSem(hev);
        DosResetEventSem(hev, &count);
    }
    // The library may call this function several times while it settles the iteration count;
    // closing frees the name for the next create.
    DosCloseEventSem(hev);
}
BENCHMARK(BM_NamedEventPostReset);

} // namespace

BENCHMARK_MAIN();
