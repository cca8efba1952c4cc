// One magnifier paint at 200 x 200 and zoom 3: the stretch of the centre of
// the background bitmap over the window's surface and the four frame
// lines, beside a plain nearest-pixel scaling loop of the same size.
#include <halvix/graphics.h>
#include <halvix/window.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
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

// The baseline: the same enlargement as a plain loop over two buffers.
void plainScalingLoop(benchmark::State& state)
{
    std::vector<uint32_t> source(kSize * kSize);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    std::vector<uint32_t> target(kSize * kSize);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y) {
            int sy = kSourceX + ((2 * y + 1) * kSourceSize) / (2 * kSize);
            for (int x = 0; x < kSize; ++x) {
                int sx = kSourceX + ((2 * x + 1) * kSourceSize) / (2 * kSize);
                target[y * kSize + x] = source[sy * kSize + sx];
            }
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plainScalingLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
