// X11 figures on a private Xvfb, each beside the same work done the plain
// way in the same run:
// - one frame of the magnifier's above-mode paint at 200 x 200 and zoom 3
//   (WinGetPS(HWND_DESKTOP), the stretch of the 66 x 66 strip of the real
//   screen over the window, WinEndPaint, which puts the window's picture on
//   the X server and returns after a round trip) beside one XCB GetImage of
//   200 x 200 of the root and one PutImage of it into a window, also ended
//   by a round trip, so that both count the server's work;
// - from a "halvix mouse move" to the wheel click reaching an X client:
//   velmar running on the server (Func S), a window of the benchmark's own
//   under the pointer that waits for the ButtonPress; median and 99th
//   percentile printed. The plain way: the same window getting an XTEST
//   click sent from another connection.
#include "tests/support/Process.h"
#include "tests/support/XvfbServer.h"

#include <halvix/graphics.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/X11Display.h>
#include <halvix/window.h>

#include <benchmark/benchmark.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 200;
constexpr int kZoom = 3;

hx::test::XvfbServer& server()
{
    static hx::test::XvfbServer x({ 1024, 768, 24, false });
    return x;
}

void sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The benchmark's own view of the server: a window of a colour pattern to
// read from, one to put into.
struct Plain {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t target = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 24;

    Plain()
    {
        c = xcb_connect(server().display().c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        depth = screen->root_depth;
        target = xcb_generate_id(c);
        std::uint32_t values[] = { 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, target, root, 600, 100, kSize, kSize, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, target);
        gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, target, 0, nullptr);
        sync(c);
    }
};

void BM_LensFrameReadEnlargePut(benchmark::State& state)
{
    if (!server().running()) {
        state.SkipWithError(server().reason().c_str());
        return;
    }
    static bool installed = [] {
        ::setenv("DISPLAY", server().display().c_str(), 1);
        std::string error;
        auto side = hx::openX11Display(error);
        if (!side)
            return false;
        hx::setDisplaySide(std::move(side));
        return true;
    }();
    if (!installed) {
        state.SkipWithError("the X11 display side did not open");
        return;
    }
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Lens", WinDefWindowProc, 0, 0);
    HWND lens = WinCreateWindow(
        HWND_DESKTOP, "Lens", "", WS_VISIBLE, 300, 300, kSize, kSize, 0, HWND_TOP, 0, nullptr, nullptr);
    Plain plain;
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
    xcb_disconnect(plain.c);
}
BENCHMARK(BM_LensFrameReadEnlargePut)->Unit(benchmark::kMillisecond);

void BM_Baseline_XcbGetImagePutImage(benchmark::State& state)
{
    if (!server().running()) {
        state.SkipWithError(server().reason().c_str());
        return;
    }
    Plain plain;
    for (auto _ : state) {
        auto* image = xcb_get_image_reply(plain.c,
            xcb_get_image(plain.c, XCB_IMAGE_FORMAT_Z_PIXMAP, plain.root, 300, 100, kSize, kSize, ~0u), nullptr);
        if (image)
            xcb_put_image(plain.c, XCB_IMAGE_FORMAT_Z_PIXMAP, plain.target, plain.gc, kSize, kSize, 0, 0, 0,
                plain.depth, std::uint32_t(xcb_get_image_data_length(image)), xcb_get_image_data(image));
        std::free(image);
        sync(plain.c);
    }
    xcb_disconnect(plain.c);
}
BENCHMARK(BM_Baseline_XcbGetImagePutImage)->Unit(benchmark::kMillisecond);

// The same read and put the best simple way where the server offers it:
// both pictures through one shared-memory segment, as the lens's own paint
// does, so that the comparison is of the work and not of the transport.
void BM_Baseline_XcbShmGetImagePutImage(benchmark::State& state)
{
    if (!server().running()) {
        state.SkipWithError(server().reason().c_str());
        return;
    }
    Plain plain;
    int id = ::shmget(IPC_PRIVATE, std::size_t(kSize) * kSize * 4, IPC_CREAT | 0600);
    void* memory = id >= 0 ? ::shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (id >= 0)
        ::shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
        state.SkipWithError("no shared memory segment");
        xcb_disconnect(plain.c);
        return;
    }
    xcb_shm_seg_t segment = xcb_generate_id(plain.c);
    auto* attached = xcb_request_check(plain.c, xcb_shm_attach_checked(plain.c, segment, std::uint32_t(id), 0));
    if (attached) {
        std::free(attached);
        state.SkipWithError("the server refuses MIT-SHM");
    } else {
        for (auto _ : state) {
            std::free(xcb_shm_get_image_reply(plain.c,
                xcb_shm_get_image(
                    plain.c, plain.root, 300, 100, kSize, kSize, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                nullptr));
            xcb_shm_put_image(plain.c, plain.target, plain.gc, kSize, kSize, 0, 0, kSize, kSize, 0, 0, plain.depth,
                XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
            sync(plain.c);
        }
        xcb_shm_detach(plain.c, segment);
    }
    ::shmdt(memory);
    xcb_disconnect(plain.c);
}
BENCHMARK(BM_Baseline_XcbShmGetImagePutImage)->Unit(benchmark::kMillisecond);

// --- from "halvix mouse move" to the wheel click at the client

struct Clicked {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;

    explicit Clicked(const std::string& display)
    {
        c = xcb_connect(display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        std::uint32_t values[] = { screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 400, 300, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, 300, 250, 0);
        sync(c);
    }
    ~Clicked() { xcb_disconnect(c); }
    // The next ButtonPress, waited for up to the limit; false without one.
    bool waitForPress(std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                bool press = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
                std::free(e);
                if (press)
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
            ::poll(&p, 1, int(left));
        }
    }
    void drain()
    {
        while (waitForPress(std::chrono::milliseconds(150))) { }
    }
};

hx::test::ProcessOptions command(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    hx::test::ProcessOptions options;
    options.args = args;
    options.unset = { "HALVIX_*", "DISPLAY" };
    options.env = env;
    options.stdinFrom = hx::test::StdIn::Inherit;
    options.stdoutTo = hx::test::StdOut::Inherit;
    options.stderrTo = hx::test::StdErr::Inherit;
    return options;
}

int run(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return hx::test::runProcess(command(args, env), std::chrono::seconds(60)).status.code;
}

void printPercentiles(const char* what, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, 99th percentile %.2f ms (%zu samples)\n", what, ms[ms.size() / 2],
        ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.size());
}

void BM_MouseMoveToWheelClick(benchmark::State& state)
{
    hx::test::XvfbServer x({ 800, 600, 24, false });
    if (!x.running()) {
        state.SkipWithError(x.reason().c_str());
        return;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hx-x11-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "prefix");
    std::filesystem::permissions(dir / "prefix", std::filesystem::perms::owner_all);
    std::ofstream(dir / "prefix" / "system.ini")
        << "[System]\nBeepDelay=0\n[Devices]\nSecondPointer=feed\n[Display]\nBackend=x11\n";
    std::vector<std::string> env { "HALVIX_PREFIX=" + (dir / "prefix").string(), "DISPLAY=" + x.display() };
    run({ HALVIX_PROGRAM, "prf", "set", "Velmar", "TwoEnabled", "1" }, env);
    run({ HALVIX_PROGRAM, "prf", "set", "Velmar", "Source", "A" }, env);
    run({ HALVIX_PROGRAM, "prf", "set", "Velmar", "Func", "S" }, env);
    Clicked client(x.display());
    hx::test::Process velmar(command({ VELMAR_PROGRAM, "-h" }, env));
    // The server is up once a motion scrolls.
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        run({ HALVIX_PROGRAM, "mouse", "move", "0", "-18" }, env);
        up = client.waitForPress(std::chrono::milliseconds(100));
    }
    client.drain();
    std::vector<double> samples;
    for (auto _ : state) {
        // The first move leaves 9 of the 10 a line needs; the second scrolls.
        run({ HALVIX_PROGRAM, "mouse", "move", "0", "-18" }, env);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        auto t0 = Clock::now();
        run({ HALVIX_PROGRAM, "mouse", "move", "0", "-18" }, env);
        if (client.waitForPress(std::chrono::milliseconds(1000)))
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        client.drain();
    }
    state.counters["clicked"] = double(samples.size());
    printPercentiles("halvix mouse move to the wheel click at the client", samples);
    run({ VELMAR_PROGRAM, "-q" }, env);
    velmar.wait(std::chrono::seconds(20));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MouseMoveToWheelClick)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_Baseline_XtestClickToClient(benchmark::State& state)
{
    hx::test::XvfbServer x({ 800, 600, 24, false });
    if (!x.running()) {
        state.SkipWithError(x.reason().c_str());
        return;
    }
    Clicked client(x.display());
    xcb_connection_t* sender = xcb_connect(x.display().c_str(), nullptr);
    std::vector<double> samples;
    for (auto _ : state) {
        auto t0 = Clock::now();
        xcb_test_fake_input(sender, XCB_BUTTON_PRESS, 5, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(sender, XCB_BUTTON_RELEASE, 5, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(sender);
        if (client.waitForPress(std::chrono::milliseconds(1000)))
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    printPercentiles("XTEST click to the client", samples);
    xcb_disconnect(sender);
}
BENCHMARK(BM_Baseline_XtestClickToClient)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
