// What an idle velmar costs: wake-ups per second over all its threads and
// processor time per 10 s, measured once its reader is in the slow mode,
// without and with the sample desktop, and on X11 (a private Xvfb) with the
// magnifier's lens shown. Beside it, a process that only does
// the slow mode's rhythm (a sleep of 500 ms, twice a second) and nothing
// else: the least an idle server can cost.
#include "IdleMeasure.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Process.h"
#ifdef HX_IDLE_X11
#include "tests/support/XvfbServer.h"
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Prefix {
public:
    explicit Prefix(bool scene, bool x11 = false)
    {
        std::ofstream ini(m_root / "system.ini");
        ini << "[System]\nScreenWidth=1024\nScreenHeight=768\nBeepDelay=0\n[Devices]\nSecondPointer=feed\n";
        if (scene)
            ini << "[Desktop]\nScene=" HX_SOURCE_DIR "/examples/scene/desktop.scene\n";
        if (x11) {
            ini << "[Display]\nBackend=x11\n";
            // The magnifier, whose lens is shown from the turn's start.
            std::ofstream(m_root / "user.ini") << "[Velmar]\nTwoEnabled=1\nSource=A\nFunc=M\n";
        }
    }
    const fs::path& root() const { return m_root; }

private:
    hx::test::TemporaryDirectory m_temp { "hx-idle-bench" };
    const fs::path& m_root = m_temp.path();
};

std::unique_ptr<hx::test::Process> startVelmar(const Prefix& prefix, const std::string& display = "")
{
    hx::test::ProcessOptions options;
    options.args = { VELMAR_PROGRAM, "-h" };
    options.unset = { "HALVIX_*" };
    options.env = { "HALVIX_PREFIX=" + prefix.root().string() };
    if (!display.empty())
        options.env.push_back("DISPLAY=" + display);
    options.stdoutTo = hx::test::StdOut::Null;
    options.stderrTo = hx::test::StdErr::ToStdOut;
    return std::make_unique<hx::test::Process>(options);
}

// One idle span of a velmar started in the prefix, once it has gone quiet.
void measureVelmar(benchmark::State& state, const Prefix& prefix, const std::string& display = "")
{
    auto velmar = startVelmar(prefix, display);
    if (!velmar->started() || !hx::bench::settle(velmar->pid())) {
        state.SkipWithError("velmar did not start or never went quiet");
        for (auto _ : state) { }
    } else {
        hx::bench::measureIdle(state, velmar->pid());
    }
    velmar->stop();
}

void idleVelmar(benchmark::State& state, bool scene)
{
    measureVelmar(state, Prefix(scene));
}

void BM_IdleVelmar(benchmark::State& state)
{
    idleVelmar(state, false);
}
BENCHMARK(BM_IdleVelmar)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleVelmarSampleDesktop(benchmark::State& state)
{
    idleVelmar(state, true);
}
BENCHMARK(BM_IdleVelmarSampleDesktop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef HX_IDLE_X11
void BM_IdleVelmarX11LensShown(benchmark::State& state)
{
    hx::test::XvfbServer x;
    if (!x.running()) {
        state.SkipWithError(x.reason().c_str());
        for (auto _ : state) { }
        return;
    }
    measureVelmar(state, Prefix(false, true), x.display());
}
BENCHMARK(BM_IdleVelmarX11LensShown)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// The baseline: a child that sleeps 500 ms at a time and does nothing else.
void BM_BaselineSleepTwiceASecond(benchmark::State& state)
{
    hx::bench::measureSleeper(state);
}
BENCHMARK(BM_BaselineSleepTwiceASecond)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
