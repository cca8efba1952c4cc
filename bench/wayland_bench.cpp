// Wayland figures on a private headless sway (240 Hz), each beside the same
// work done the plain way in the same run:
// - one frame of the magnifier's above-mode paint at 200 x 200 and zoom 3
//   (WinGetPS(HWND_DESKTOP), the stretch of the 66 x 66 strip of the real
//   screen over the window, read by screencopy, WinEndPaint, which attaches
//   the window's picture to its overlay surface and commits) beside a bare
//   screencopy of the same 200 x 200 region and one commit of a buffer of
//   that size on a connection of the benchmark's own;
// - idle velmar on sway, without and with the lens shown: wake-ups per
//   second and processor time per 10 s, beside a process that only sleeps
//   twice a second.
#include "IdleMeasure.h"
#include "host/wayland/LayerSurface.h"
#include "host/wayland/Outputs.h"
#include "host/wayland/ShmBuffer.h"
#include "host/wayland/WaylandConnection.h"
#include "tests/support/Process.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <halvix/graphics.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/WaylandDisplay.h>
#include <halvix/window.h>

#include <wlprotocols/screencopy.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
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
namespace wl = hx::wayland;

constexpr int kSize = 200;
constexpr int kZoom = 3;

hx::test::SwayServer& sway()
{
    static hx::test::SwayServer s;
    static bool found = [] {
        if (s.running()) {
            ::setenv("XDG_RUNTIME_DIR", s.runtimeDir().c_str(), 1);
            ::setenv("WAYLAND_DISPLAY", s.waylandDisplay().c_str(), 1);
        }
        return s.running();
    }();
    (void)found;
    return s;
}

void BM_LensFrameCaptureEnlargeCommit(benchmark::State& state)
{
    if (!sway().running()) {
        state.SkipWithError(sway().reason().c_str());
        return;
    }
    static bool installed = [] {
        std::string error;
        auto side = hx::openWaylandDisplay(error);
        if (!side)
            return false;
        hx::setDisplaySide(std::move(side));
        return true;
    }();
    if (!installed) {
        state.SkipWithError("the Wayland display side did not open");
        return;
    }
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Lens", WinDefWindowProc, 0, 0);
    HWND lens = WinCreateWindow(
        HWND_DESKTOP, "Lens", "", WS_VISIBLE, 300, 300, kSize, kSize, 0, HWND_TOP, 0, nullptr, nullptr);
    // The strip above the lens, as the above mode reads it.
    const LONG x0 = kSize / 2 + 300 - kSize / (2 * kZoom);
    const LONG y0 = 300 + kSize;
    const POINTL points[4] = { { 0, 0 }, { kSize, kSize }, { x0, y0 }, { x0 + kSize / kZoom, y0 + kSize / kZoom } };
    for (auto _ : state) {
        HPS desk = WinGetPS(HWND_DESKTOP);
        HPS hps = WinBeginPaint(lens, 0, nullptr);
        GpiBitBlt(hps, desk, 4, points, ROP_SRCCOPY, BBO_IGNORE);
        WinEndPaint(hps);
        WinReleasePS(desk);
    }
    WinDestroyWindow(lens);
    WinDestroyMsgQueue(hmq);
}
BENCHMARK(BM_LensFrameCaptureEnlargeCommit)->Unit(benchmark::kMillisecond);

struct BareFrame {
    bool described = false, listed = false, ready = false, failed = false;
    int width = 0, height = 0, stride = 0;
    std::uint32_t format = 0;
};

void onBuffer(
    void* d, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t stride)
{
    auto& f = *static_cast<BareFrame*>(d);
    f = BareFrame { true, f.listed, false, false, int(w), int(h), int(stride), format };
}
void onFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t)
{
}
void onReady(void* d, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    static_cast<BareFrame*>(d)->ready = true;
}
void onFailed(void* d, zwlr_screencopy_frame_v1*)
{
    static_cast<BareFrame*>(d)->failed = true;
}
void onDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
}
void onDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
}
void onBufferDone(void* d, zwlr_screencopy_frame_v1*)
{
    static_cast<BareFrame*>(d)->listed = true;
}
const zwlr_screencopy_frame_v1_listener kBare { onBuffer, onFlags, onReady, onFailed, onDamage, onDmabuf,
    onBufferDone };

// The plain way, on a connection of its own with nothing else on it: one
// capture of the region into a buffer of its size, then that buffer's
// pixels attached to an overlay surface and committed.
void BM_Baseline_ScreencopyAndCommit(benchmark::State& state)
{
    if (!sway().running()) {
        state.SkipWithError(sway().reason().c_str());
        return;
    }
    std::string error;
    auto c = wl::WaylandConnection::open(error);
    wl::Outputs outputs;
    if (!c || !outputs.read(*c, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const wl::Output& output = outputs.all().front();
    wl::LayerSurface surface(*c, nullptr, output, false, "bench");
    surface.place(600, 100, kSize, kSize);
    surface.commit();
    surface.waitUntilConfigured(wl::WaylandConnection::Clock::now() + 5s);
    wl::ShmBuffer pictures[2];
    for (auto& p : pictures)
        p.make(c->globals().shm, nullptr, kSize, kSize, WL_SHM_FORMAT_XRGB8888);
    wl::ShmBuffer target;
    int next = 0;
    for (auto _ : state) {
        BareFrame f;
        auto* frame = zwlr_screencopy_manager_v1_capture_output_region(
            c->globals().screencopy, 0, output.output, 300, 100, kSize, kSize);
        zwlr_screencopy_frame_v1_add_listener(frame, &kBare, &f);
        auto deadline = wl::WaylandConnection::Clock::now() + 2s;
        c->dispatch(
            nullptr, [&] { return f.failed || (f.described && f.listed); }, deadline);
        if (!target.fits(f.width, f.height, f.format, f.stride))
            target.make(c->globals().shm, nullptr, f.width, f.height, f.format, f.stride);
        zwlr_screencopy_frame_v1_copy(frame, target.get());
        c->dispatch(
            nullptr, [&] { return f.ready || f.failed; }, deadline);
        zwlr_screencopy_frame_v1_destroy(frame);
        wl::ShmBuffer& p = pictures[next];
        next = 1 - next;
        std::memcpy(p.pixels(), target.pixels(), std::size_t(kSize) * kSize * 4);
        surface.show(p);
    }
}
BENCHMARK(BM_Baseline_ScreencopyAndCommit)->Unit(benchmark::kMillisecond);

// --- idle velmar on sway

void idleOnSway(benchmark::State& state, const char* func)
{
    hx::test::SwayServer own;
    if (!own.running()) {
        state.SkipWithError(own.reason().c_str());
        for (auto _ : state) { }
        return;
    }
    hx::test::TemporaryDirectory prefix { "hx-wayland-idle-bench" };
    {
        std::ofstream ini(prefix.path() / "system.ini");
        ini << "[System]\nBeepDelay=0\n[Devices]\nSecondPointer=feed\n[Display]\nBackend=wayland\n";
    }
    std::vector<std::string> env = own.clientEnvironment();
    env.push_back("HALVIX_PREFIX=" + prefix.path().string());
    auto run = [&](std::vector<std::string> args, hx::test::StdOut out) {
        hx::test::ProcessOptions options;
        options.args = std::move(args);
        options.unset = { "HALVIX_*", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SWAYSOCK", "DISPLAY" };
        options.env = env;
        options.stdoutTo = out;
        options.stderrTo = hx::test::StdErr::ToStdOut;
        return options;
    };
    for (const auto& [key, value] : { std::pair { "TwoEnabled", "1" }, { "Source", "A" }, { "Func", func } })
        hx::test::runProcess(run({ HALVIX_PROGRAM, "prf", "set", "Velmar", key, value }, hx::test::StdOut::Null), 10s);
    hx::test::Process velmar(run({ VELMAR_PROGRAM, "-h" }, hx::test::StdOut::Null));
    if (!velmar.started() || !hx::bench::settle(velmar.pid())) {
        state.SkipWithError("velmar did not start or never went quiet");
        for (auto _ : state) { }
    } else {
        hx::bench::measureIdle(state, velmar.pid());
    }
    velmar.stop();
}

void BM_IdleVelmarOnSway(benchmark::State& state)
{
    idleOnSway(state, "S");
}
BENCHMARK(BM_IdleVelmarOnSway)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleVelmarOnSwayLensShown(benchmark::State& state)
{
    idleOnSway(state, "M");
}
BENCHMARK(BM_IdleVelmarOnSwayLensShown)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The baseline: a child that sleeps 500 ms at a time and does nothing else.
void BM_BaselineSleepTwiceASecond(benchmark::State& state)
{
    hx::bench::measureSleeper(state);
}
BENCHMARK(BM_BaselineSleepTwiceASecond)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
