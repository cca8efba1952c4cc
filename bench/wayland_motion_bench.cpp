// From the second device's motion to the wheel event at the application
// under the pointer, velmar scrolling (Func S) on a headless sway and, in
// the same run and the same way, on a private Xvfb: the X11 figure is the
// baseline the Wayland one is held to (within 5 ms of it).
//
// The motion is a steady stream, as a hand on the device gives it: 20
// counts up every 50 ms for 15 s, straight into the driver's queue of the
// benchmark's own prefix, so that the reader stays in its fast mode (a
// single move from rest scrolls nothing: the first motion after the slow
// mode is dropped, and 9 counts or fewer post no line). Each sample runs
// from the injection of a step that scrolls to the first wheel event the
// application gets after it; median and 99th percentile are printed.
// The application: on sway the tests' Wayland recorder, the screen's one
// window, its log a FIFO the benchmark reads; on X11 a window of the
// benchmark's own that waits for the ButtonPress.
#include "tests/support/Process.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/host/PointerEvent.h>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPeriod = 50ms;
constexpr int kSteps = 300;

// The benchmark's prefix, made before the first host call reads it.
struct BenchPrefix {
    hx::test::TemporaryDirectory dir { "hx-motion-bench" };
    std::filesystem::path path = dir.path() / "prefix";
    BenchPrefix()
    {
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        std::ofstream(path / "system.ini") << "[System]\nBeepDelay=0\n[Devices]\nSecondPointer=feed\n";
        ::setenv("HALVIX_PREFIX", path.c_str(), 1);
    }
};

const std::filesystem::path& prefix()
{
    static BenchPrefix p;
    return p.path;
}

// One step of the stream: 20 counts up.
void step()
{
    static const std::vector<hx::PointerEvent> events = [] {
        std::string error;
        return hx::parsePointerWords({ "move", "0", "-20" }, false, &error).value_or(std::vector<hx::PointerEvent> {});
    }();
    for (const hx::PointerEvent& e : events)
        hx::MouseDriver::shared().inject(e);
}

// velmar -h with Func S on the display the environment names; stopped
// with -q, by its pid at the latest.
class Velmar {
public:
    Velmar(const std::string& backend, std::vector<std::string> env)
    {
        env.push_back("HALVIX_PREFIX=" + prefix().string());
        env.push_back("HALVIX_DISPLAY=" + backend);
        m_env = env;
        for (const char* setting : { "TwoEnabled 1", "Source A", "Func S" })
            halvix("prf set Velmar " + std::string(setting));
        hx::test::ProcessOptions o = options({ VELMAR_PROGRAM, "-h" });
        o.stdoutTo = hx::test::StdOut::Null;
        m_server = std::make_unique<hx::test::Process>(o);
    }
    ~Velmar()
    {
        hx::test::runProcess(options({ VELMAR_PROGRAM, "-q" }), 10s);
        m_server->stop();
    }

private:
    hx::test::ProcessOptions options(std::vector<std::string> args)
    {
        hx::test::ProcessOptions o;
        o.args = std::move(args);
        o.env = m_env;
        o.unset = { "HALVIX_*", "DISPLAY", "WAYLAND_*", "SWAYSOCK" };
        o.stderrTo = hx::test::StdErr::Null;
        return o;
    }
    void halvix(const std::string& words)
    {
        std::vector<std::string> args { HALVIX_PROGRAM };
        std::istringstream in(words);
        for (std::string w; in >> w;)
            args.push_back(w);
        hx::test::runProcess(options(args), 10s);
    }
    std::vector<std::string> m_env;
    std::unique_ptr<hx::test::Process> m_server;
};

// The stream: a step every period. The scrolling action turns the motion
// into lines as its accumulation allows (a line every few steps at the
// default settings); a step whose line comes within its period is a
// sample, from its injection to the first wheel event after it.
// `wheel(limit)` waits for the application's next wheel event.
std::vector<double> stream(const std::function<bool(std::chrono::milliseconds)>& wheel)
{
    auto untilNext = [](Clock::time_point t0) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t0 + kPeriod - Clock::now());
    };
    // The server is up and in its fast mode once the stream scrolls.
    bool up = false;
    for (int i = 0; i < 400 && !up; ++i) {
        auto t0 = Clock::now();
        step();
        up = wheel(untilNext(t0));
        std::this_thread::sleep_until(t0 + kPeriod);
    }
    std::vector<double> samples;
    for (int i = 0; up && i < kSteps; ++i) {
        auto t0 = Clock::now();
        step();
        if (wheel(untilNext(t0)))
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // A second line of the same step is no sample of its own.
        while (wheel(untilNext(t0))) { }
        std::this_thread::sleep_until(t0 + kPeriod);
    }
    return samples;
}

void report(benchmark::State& state, const char* what, std::vector<double> ms)
{
    state.counters["samples"] = double(ms.size());
    if (ms.empty()) {
        state.SkipWithError("no wheel event came");
        return;
    }
    std::sort(ms.begin(), ms.end());
    double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%s: median %.2f ms, 99th percentile %.2f ms (%zu samples)\n", what, median,
        ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.size());
}

// The recorder's log as a FIFO: one line per pointer event, read as it comes.
class RecorderLog {
public:
    RecorderLog()
    {
        ::mkfifo(path().c_str(), 0600);
        m_fd = ::open(path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~RecorderLog()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::string path() const { return (m_dir.path() / "log").string(); }
    // True at the next "axis" line within the limit.
    bool waitForAxis(std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        for (;;) {
            std::size_t end;
            while ((end = m_pending.find('\n')) != std::string::npos) {
                bool axis = m_pending.rfind("axis ", 0) == 0;
                m_pending.erase(0, end + 1);
                if (axis)
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[512];
            ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_pending.append(buffer, std::size_t(n));
            else if (n == 0)
                std::this_thread::sleep_for(1ms); // no writer yet
        }
    }

private:
    hx::test::TemporaryDirectory m_dir { "hx-motion-bench-log" };
    int m_fd = -1;
    std::string m_pending;
};

void BM_Wayland_MotionStreamToWheelEvent(benchmark::State& state)
{
    hx::test::SwayServer sway;
    if (!sway.running()) {
        state.SkipWithError(sway.reason().c_str());
        return;
    }
    prefix();
    RecorderLog log;
    sway.startClient({ HX_WL_RECORDER, "recorder", "ffffff", "1024", "768", log.path() });
    if (!sway.waitForAppId("recorder")) {
        state.SkipWithError("the recorder's window did not come");
        return;
    }
    sway.swaymsg({ "seat seat0 cursor set 512 400" });
    std::vector<double> samples;
    {
        Velmar velmar("wayland", sway.clientEnvironment());
        for (auto _ : state)
            samples = stream([&](std::chrono::milliseconds limit) { return log.waitForAxis(limit); });
    }
    report(state, "sway: device motion to the wheel event at the recorder", samples);
}
BENCHMARK(BM_Wayland_MotionStreamToWheelEvent)->Iterations(1)->Unit(benchmark::kMillisecond);

// An X window of the benchmark's own under the pointer, covering the screen.
class XClient {
public:
    explicit XClient(const std::string& display)
    {
        m_c = xcb_connect(display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        xcb_window_t window = xcb_generate_id(m_c);
        std::uint32_t values[] = { screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1024, 768, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, window);
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, 512, 400, 0);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~XClient() { xcb_disconnect(m_c); }
    bool waitForWheel(std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                bool press = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
                std::free(e);
                if (press)
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { xcb_get_file_descriptor(m_c), POLLIN, 0 };
            ::poll(&p, 1, int(left));
        }
    }

private:
    xcb_connection_t* m_c;
};

void BM_Baseline_X11_MotionStreamToWheelClick(benchmark::State& state)
{
    hx::test::XvfbServer x({ 1024, 768, 24, false });
    if (!x.running()) {
        state.SkipWithError(x.reason().c_str());
        return;
    }
    prefix();
    XClient client(x.display());
    std::vector<double> samples;
    {
        Velmar velmar("x11", { "DISPLAY=" + x.display() });
        for (auto _ : state)
            samples = stream([&](std::chrono::milliseconds limit) { return client.waitForWheel(limit); });
    }
    report(state, "X11: device motion to the wheel click at the window", samples);
}
BENCHMARK(BM_Baseline_X11_MotionStreamToWheelClick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
