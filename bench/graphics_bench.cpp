// Graphics figures, each beside the same work done the plain way:
// - one magnifier paint at 200 x 200 and zoom 3 (the stretch of the centre
//   of the background bitmap over the window's surface and the four frame
//   lines) beside a nearest-pixel loop that maps its columns once;
// - the PNG of a 1024 x 768 screenshot beside one libpng write of it;
// - a 200 x 200 copy from the desktop with 10 to 4000 windows on it beside
//   composing the same windows from buffers in hand.
#include <halvix/graphics.h>
#include <halvix/host/Screenshot.h>
#include <halvix/window.h>

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 200;
constexpr int kMagnification = 3;
constexpr int kSourceX = kSize / 2 - kSize / (2 * kMagnification);
constexpr int kSourceSize = kSize / kMagnification;

MRESULT plainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Scene {
    HWND window = 0;
    HPS windowPs = 0;
    HDC memoryDc = 0;
    HPS memoryPs = 0;
    HBITMAP background = 0;

    Scene()
    {
        std::string prefix = "/tmp/hx-graphics-bench";
        ::setenv("HALVIX_PREFIX", prefix.c_str(), 0);
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "HxBench", plainProc, 0, 0);
        window = WinCreateWindow(
            HWND_DESKTOP, "HxBench", "", WS_VISIBLE, 10, 10, kSize, kSize, 0, HWND_TOP, 0, nullptr, nullptr);
        windowPs = WinGetPS(window);
        memoryDc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
        memoryPs = GpiCreatePS(hab, memoryDc, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        std::vector<uint32_t> bits(kSize * kSize);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        BITMAPINFOHEADER2 header;
        header.cx = kSize;
        header.cy = kSize;
        header.cPlanes = 1;
        header.cBitCount = 32;
        background = GpiCreateBitmap(memoryPs, &header, CBM_INIT, reinterpret_cast<const BYTE*>(bits.data()), nullptr);
        GpiSetBitmap(memoryPs, background);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void magnifierPaint(benchmark::State& state)
{
    Scene& s = scene();
    const POINTL points[4]
        = { { 0, 0 }, { kSize, kSize }, { kSourceX, kSourceX }, { kSourceX + kSourceSize, kSourceX + kSourceSize } };
    const POINTL corners[5] = { { 0, 0 }, { kSize - 1, 0 }, { kSize - 1, kSize - 1 }, { 0, kSize - 1 }, { 0, 0 } };
    for (auto _ : state) {
        if (GpiBitBlt(s.windowPs, s.memoryPs, 4, points, ROP_SRCCOPY, BBO_IGNORE) != GPI_OK)
            state.SkipWithError("GpiBitBlt failed");
        GpiSetColor(s.windowPs, CLR_DARKGRAY);
        GpiMove(s.windowPs, &corners[0]);
        GpiLine(s.windowPs, &corners[1]);
        GpiLine(s.windowPs, &corners[2]);
        GpiSetColor(s.windowPs, CLR_PALEGRAY);
        GpiLine(s.windowPs, &corners[3]);
        GpiLine(s.windowPs, &corners[4]);
    }
}
BENCHMARK(magnifierPaint)->Unit(benchmark::kMicrosecond);

// The baseline: the same enlargement as a plain loop over two buffers,
// its column map made once per paint as ours is.
void plainScalingLoop(benchmark::State& state)
{
    std::vector<uint32_t> source(kSize * kSize);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    std::vector<uint32_t> target(kSize * kSize);
    std::vector<int> columns(kSize);
    for (auto _ : state) {
        for (int x = 0; x < kSize; ++x)
            columns[x] = kSourceX + ((2 * x + 1) * kSourceSize) / (2 * kSize);
        for (int y = 0; y < kSize; ++y) {
            const uint32_t* from = &source[(kSourceX + ((2 * y + 1) * kSourceSize) / (2 * kSize)) * kSize];
            uint32_t* to = &target[y * kSize];
            for (int x = 0; x < kSize; ++x)
                to[x] = from[columns[x]];
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plainScalingLoop)->Unit(benchmark::kMicrosecond);

// The README's own screenshot of the sample desktop: what a screen holds.
const hx::ScreenImage& screenshot()
{
    static hx::ScreenImage image = [] {
        hx::ScreenImage read;
        if (!hx::readPng(HX_SOURCE_DIR "/docs/velmar-desktop.png", read))
            std::abort();
        return read;
    }();
    return image;
}

void screenshotPng(benchmark::State& state)
{
    std::vector<unsigned char> png;
    for (auto _ : state) {
        if (!hx::encodePng(screenshot(), png))
            state.SkipWithError("encodePng failed");
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(screenshotPng)->Unit(benchmark::kMillisecond);

// The baseline: one libpng write of the same pixels, already in its byte
// order, into a buffer made once.
void oneLibpngWrite(benchmark::State& state)
{
    const hx::ScreenImage& image = screenshot();
    std::vector<unsigned char> rgb;
    for (uint32_t p : image.pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> out(PNG_IMAGE_PNG_SIZE_MAX(png));
    png_alloc_size_t size = 0;
    for (auto _ : state) {
        size = out.size();
        if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgb.data(), -image.width * 3, nullptr))
            state.SkipWithError("libpng write failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(oneLibpngWrite)->Unit(benchmark::kMillisecond);

constexpr int kWindowSide = 40;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

POINTL windowPlace(int i)
{
    return { (i * 37) % (kScreenWidth - kWindowSide), (i * 53) % (kScreenHeight - kWindowSide) };
}

// Windows scattered over the screen; only grows, as the runs go up.
void haveWindows(int count)
{
    static std::vector<HWND> windows;
    scene();
    while (static_cast<int>(windows.size()) < count) {
        POINTL at = windowPlace(static_cast<int>(windows.size()));
        windows.push_back(WinCreateWindow(HWND_DESKTOP, "HxBench", "", WS_VISIBLE, at.x, at.y, kWindowSide, kWindowSide,
            0, HWND_TOP, 0, nullptr, nullptr));
    }
}

const POINTL kCopy[3] = { { 0, 0 }, { kSize, kSize }, { 400, 300 } };

void desktopCopy(benchmark::State& state)
{
    haveWindows(static_cast<int>(state.range(0)));
    Scene& s = scene();
    HPS desktop = WinGetPS(HWND_DESKTOP);
    for (auto _ : state) {
        if (GpiBitBlt(s.memoryPs, desktop, 3, kCopy, ROP_SRCCOPY, BBO_IGNORE) != GPI_OK)
            state.SkipWithError("GpiBitBlt failed");
    }
    WinReleasePS(desktop);
}
BENCHMARK(desktopCopy)->Arg(10)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The baseline: the same windows' pixels in hand, each one clipped to the
// region and copied over the background, bottom to top.
void composeInHand(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<uint32_t> background(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0x406080);
    std::vector<std::vector<uint32_t>> windows(count, std::vector<uint32_t>(kWindowSide * kWindowSide, 0xCCCCCC));
    std::vector<uint32_t> out(kSize * kSize);
    const int x0 = kCopy[2].x, y0 = kCopy[2].y;
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&out[y * kSize], &background[(y0 + y) * kScreenWidth + x0], kSize * sizeof(uint32_t));
        for (int i = 0; i < count; ++i) {
            POINTL at = windowPlace(i);
            int left = std::max<int>(at.x, x0), right = std::min<int>(at.x + kWindowSide, x0 + kSize);
            int bottom = std::max<int>(at.y, y0), top = std::min<int>(at.y + kWindowSide, y0 + kSize);
            if (left >= right)
                continue;
            for (int y = bottom; y < top; ++y)
                std::memcpy(&out[(y - y0) * kSize + left - x0], &windows[i][(y - at.y) * kWindowSide + left - at.x],
                    (right - left) * sizeof(uint32_t));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(composeInHand)->Arg(10)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
