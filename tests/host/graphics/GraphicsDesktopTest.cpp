// The composed screen: the windows' own surfaces in z-order over the
// desktop background, read through the desktop's presentation space and
// as screenshots.
#include "tests/support/Eventually.h"
#include "tests/support/Process.h"
#include "MemoryBitmap.h"
#include "PatternWindows.h"

#include <halvix/host/Descriptor.h>
#include <halvix/host/Screenshot.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Box {
    LONG x, y, cx, cy;
    ULONG rgb;
};

// The expected screen: the background, then each box painted over it, in
// screen coordinates.
hx::ScreenImage expectedScreen(const hx::ScreenImage& like, uint32_t background, const std::vector<Box>& boxes)
{
    hx::ScreenImage out { like.width, like.height, std::vector<uint32_t>(like.pixels.size(), background) };
    for (const Box& b : boxes)
        for (int y = std::max(0, b.y); y < std::min(out.height, b.y + b.cy); ++y)
            for (int x = std::max(0, b.x); x < std::min(out.width, b.x + b.cx); ++x)
                out.pixels[static_cast<size_t>(y) * out.width + x] = b.rgb;
    return out;
}

void expectSame(const hx::ScreenImage& expected, const hx::ScreenImage& actual)
{
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            ASSERT_EQ(expected.at(x, y), actual.at(x, y)) << "at " << x << "," << y;
}

class GraphicsDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pattern::usePrivatePrefix(); }

    void SetUp() override
    {
        pattern::threadQueue();
        background = hx::captureScreen().at(0, 0);
        // Three windows: a red one, a child of it reaching over its
        // edge, a blue one over both.
        red = pattern::create(HWND_DESKTOP, 0xFF0000, 10, 10, 60, 40);
        green = pattern::create(red, 0x00FF00, 40, 20, 50, 50);
        blue = pattern::create(HWND_DESKTOP, 0x0000FF, 50, 30, 40, 40);
        pattern::pump();
    }
    void TearDown() override
    {
        WinDestroyWindow(blue);
        WinDestroyWindow(red);
        pattern::pump();
    }

    uint32_t background = 0;
    HWND red = 0, green = 0, blue = 0;
    // The child, clipped to its parent: x 50..70, y 30..50 of the screen.
    const Box redBox { 10, 10, 60, 40, 0xFF0000 };
    const Box greenBox { 50, 30, 20, 20, 0x00FF00 };
    const Box blueBox { 50, 30, 40, 40, 0x0000FF };
};

} // namespace

TEST_F(GraphicsDesktop, WindowsAreComposedInZOrderWithChildrenClipped)
{
    hx::ScreenImage screen = hx::captureScreen();
    expectSame(expectedScreen(screen, background, { redBox, greenBox, blueBox }), screen);
}

TEST_F(GraphicsDesktop, HidingAWindowUncoversWhatLiesBelowAtOnce)
{
    WinShowWindow(blue, FALSE);
    hx::ScreenImage screen = hx::captureScreen();
    expectSame(expectedScreen(screen, background, { redBox, greenBox }), screen);
}

TEST_F(GraphicsDesktop, RaisingAWindowBringsItsSurfaceOnTop)
{
    WinSetWindowPos(red, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    hx::ScreenImage screen = hx::captureScreen();
    expectSame(expectedScreen(screen, background, { blueBox, redBox, greenBox }), screen);
}

// The desktop's presentation space reads the composed screen, also with a
// source partly off the screen's bottom-left corner.
TEST_F(GraphicsDesktop, DesktopSpaceReadsTheComposedScreen)
{
    HPS desktop = WinGetPS(HWND_DESKTOP);
    ASSERT_NE(0u, desktop);
    MemoryBitmap copy(100, 100, [](int, int) { return 0x00ABCDEFu; });
    POINTL points[3] = { { 0, 0 }, { 100, 100 }, { -5, -5 } };
    ASSERT_EQ(GPI_OK, GpiBitBlt(copy.hps, desktop, 3, points, ROP_SRCCOPY, BBO_IGNORE));
    EXPECT_TRUE(WinReleasePS(desktop));
    hx::ScreenImage screen = hx::captureScreen();
    hx::ScreenImage result = copy.image();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            uint32_t expected = x < 5 || y < 5 ? 0x00ABCDEFu : screen.at(x - 5, y - 5);
            ASSERT_EQ(expected, result.at(x, y)) << "at " << x << "," << y;
        }
    }
    EXPECT_EQ(0x0000FFu, result.at(60, 40));
}

TEST_F(GraphicsDesktop, ScreenshotFileHoldsTheComposedScreen)
{
    std::string path = (pattern::usePrivatePrefix().root() / "screen.png").string();
    ASSERT_TRUE(hx::saveScreenshot(path));
    hx::ScreenImage read;
    ASSERT_TRUE(hx::readPng(path, read));
    expectSame(hx::captureScreen(), read);
    EXPECT_FALSE(hx::saveScreenshot("/nonexistent-dir/x.png"));
}

// Noise does not compress: the encoder's room must hold more than the
// pixels themselves, and an image of one pixel the least there is.
TEST(PngCodec, EncodesImagesThatDoNotCompressAndTinyOnesWhole)
{
    struct Case {
        int width, height;
    };
    for (Case c : { Case { 1024, 768 }, Case { 1, 1 }, Case { 3, 500 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        hx::ScreenImage noise;
        noise.width = c.width;
        noise.height = c.height;
        std::mt19937 random(12345);
        for (int i = 0; i < c.width * c.height; ++i)
            noise.pixels.push_back(random() & 0xFFFFFF);
        std::vector<unsigned char> png;
        ASSERT_TRUE(hx::encodePng(noise, png));
        EXPECT_GT(png.size(), static_cast<size_t>(c.width) * c.height * 3);
        std::string path = (pattern::usePrivatePrefix().root() / "noise.png").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        hx::ScreenImage read;
        ASSERT_TRUE(hx::readPng(path, read));
        expectSame(noise, read);
        std::remove(path.c_str());
    }
    hx::ScreenImage none;
    std::vector<unsigned char> png { 1, 2, 3 };
    EXPECT_FALSE(hx::encodePng(none, png));
}

std::uint32_t crc32Of(const unsigned char* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A file whose header promises a picture far larger than any screen is
// refused, not allocated (30 GB here), whatever its sides.
TEST(PngCodec, AHeaderPromisingAHugePictureIsRefused)
{
    hx::ScreenImage tiny;
    tiny.width = 1;
    tiny.height = 1;
    tiny.pixels = { 0x123456 };
    std::vector<unsigned char> png;
    ASSERT_TRUE(hx::encodePng(tiny, png));
    struct Case {
        std::uint32_t width, height;
    };
    for (Case c : { Case { 100000, 100000 }, Case { 16385, 1 }, Case { 1, 0x7FFFFFFF } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<unsigned char> huge = png;
        // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
        for (int i = 0; i < 4; ++i) {
            huge[16 + i] = static_cast<unsigned char>(c.width >> (24 - 8 * i));
            huge[20 + i] = static_cast<unsigned char>(c.height >> (24 - 8 * i));
        }
        std::uint32_t const crc = crc32Of(huge.data() + 12, 17);
        for (int i = 0; i < 4; ++i)
            huge[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        std::string path = (pattern::usePrivatePrefix().root() / "huge.png").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
        hx::ScreenImage read;
        EXPECT_FALSE(hx::readPng(path, read));
        std::remove(path.c_str());
    }
    // A whole, well-formed picture one pixel wider than the bound, too.
    hx::ScreenImage wide;
    wide.width = hx::MaxPngSide + 1;
    wide.height = 2;
    wide.pixels.assign(static_cast<std::size_t>(wide.width) * wide.height, 0x00FF00);
    std::string path = (pattern::usePrivatePrefix().root() / "wide.png").string();
    ASSERT_TRUE(hx::writePng(path, wide));
    hx::ScreenImage read;
    EXPECT_FALSE(hx::readPng(path, read));
    wide.width = hx::MaxPngSide;
    wide.pixels.resize(static_cast<std::size_t>(wide.width) * wide.height);
    ASSERT_TRUE(hx::writePng(path, wide));
    EXPECT_TRUE(hx::readPng(path, read)) << "the bound itself is still read";
    std::remove(path.c_str());
}

// The screen service answers on this process's socket.
TEST_F(GraphicsDesktop, ScreenshotRequestedThroughTheRuntimeSocket)
{
    hx::startScreenService();
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(hx::requestScreenshot(::getpid(), png, error)) << error;
    std::string path = (pattern::usePrivatePrefix().root() / "served.png").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    hx::ScreenImage read;
    ASSERT_TRUE(hx::readPng(path, read));
    expectSame(hx::captureScreen(), read);
    EXPECT_FALSE(hx::requestScreenshot(999999999, png, error));
    EXPECT_FALSE(error.empty());
}

// A forked child that ends normally leaves its parent's socket in place.
TEST_F(GraphicsDesktop, ForkedChildLeavesTheParentsSocket)
{
    hx::startScreenService();
    pid_t child = ::fork();
    if (child == 0)
        std::exit(0);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    std::vector<unsigned char> png;
    std::string error;
    EXPECT_TRUE(hx::requestScreenshot(::getpid(), png, error)) << error;
}

// From outside: the halvix command asks this process for its screen, once
// as the prefix's only process with a desktop and once by its pid.
TEST_F(GraphicsDesktop, ScreenshotCommandWritesTheScreenOfARunningProcess)
{
    // The test's own build dependency: missing, it fails rather than skips,
    // so that a build of only some targets cannot pass over it.
    std::string tool = hx::test::builtProgram("tools/halvix").string();
    ASSERT_EQ(::access(tool.c_str(), X_OK), 0) << tool << " is not built";
    hx::startScreenService();
    const std::string path = (pattern::usePrivatePrefix().root() / "command.png").string();
    const std::vector<std::vector<std::string>> commands = {
        { tool, "screenshot", path },
        { tool, "screenshot", path, "--pid", std::to_string(::getpid()) },
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.size());
        std::remove(path.c_str());
        hx::test::ProcessOptions options;
        options.args = args;
        hx::test::ProcessResult run = hx::test::runProcess(options, std::chrono::seconds(60));
        ASSERT_EQ(run.status.code, 0) << run.out << run.err;
        hx::ScreenImage read;
        ASSERT_TRUE(hx::readPng(path, read));
        expectSame(hx::captureScreen(), read);
    }
}

// The screenshot goes in whole under the name or not at all: a link
// planted at the name (in a shared directory, say) is replaced, not
// followed; a write that fails leaves the old file; a FIFO is written into.
TEST_F(GraphicsDesktop, AScreenshotReplacesItsTargetWholeAndFollowsNoLink)
{
    std::string tool = hx::test::builtProgram("tools/halvix").string();
    ASSERT_EQ(::access(tool.c_str(), X_OK), 0) << tool << " is not built";
    hx::startScreenService();
    hx::test::TemporaryDirectory dir("hx-shot");
    const fs::path target = dir.path() / "shot.png";
    const fs::path victim = dir.path() / "victim.txt";
    const std::string victimText = "the user's own file\n";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* limit; // a file-size limit for the command, in 512-byte blocks
        bool succeeds;
    };
    const Case cases[] = {
        { "no file yet", [] {}, nullptr, true },
        { "an old picture", [&] { hx::test::writeFile(target, "old picture"); }, nullptr, true },
        { "a link to the user's file", [&] { fs::create_symlink(victim, target); }, nullptr, true },
        { "a dangling link", [&] { fs::create_symlink(dir.path() / "nowhere", target); }, nullptr, true },
        { "a full disk", [&] { hx::test::writeFile(target, "old picture"); }, "1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        hx::test::writeFile(victim, victimText);
        c.plant();
        hx::test::ProcessOptions options;
        std::string command = "exec '" + tool + "' screenshot '" + target.string() + "'";
        if (c.limit)
            command = std::string("ulimit -f ") + c.limit + "; " + command;
        options.args = { "/bin/sh", "-c", command };
        hx::test::ProcessResult run = hx::test::runProcess(options, std::chrono::seconds(60));
        EXPECT_EQ(run.status.code, c.succeeds ? 0 : 1) << run.err;
        EXPECT_EQ(hx::test::readFile(victim), victimText);
        if (c.succeeds) {
            EXPECT_FALSE(fs::is_symlink(target));
            hx::ScreenImage read;
            ASSERT_TRUE(hx::readPng(target.string(), read));
            expectSame(hx::captureScreen(), read);
        } else {
            EXPECT_EQ(hx::test::readFile(target), "old picture");
            EXPECT_NE(run.err.find("halvix screenshot: " + target.string() + ": cannot write it"), std::string::npos)
                << run.err;
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), 2u) << "a temporary file was left beside the target";
    }

    // A FIFO cannot be replaced: its reader gets the picture.
    fs::remove(target);
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    hx::Descriptor reader(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.ok());
    ::fcntl(reader.get(), F_SETPIPE_SZ, 1 << 20);
    hx::test::ProcessOptions options;
    options.args = { tool, "screenshot", target.string() };
    hx::test::ProcessResult run = hx::test::runProcess(options, std::chrono::seconds(60));
    EXPECT_EQ(run.status.code, 0) << run.err;
    std::string png;
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;)
        png.append(buffer, static_cast<std::size_t>(n));
    struct stat st { };
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    hx::test::writeFile(dir.path() / "from-fifo.png", png);
    hx::ScreenImage read;
    ASSERT_TRUE(hx::readPng((dir.path() / "from-fifo.png").string(), read)) << png.size() << " bytes";
    expectSame(hx::captureScreen(), read);
}

// A window paints on its own thread while this one reads the desktop.
TEST(GraphicsDesktopThreads, PaintingOnAnotherThreadShowsOnTheDesktop)
{
    pattern::usePrivatePrefix();
    std::atomic<HWND> window { 0 };
    {
        pattern::PainterThread painter(
            [&] { window = pattern::create(HWND_DESKTOP, pattern::kPattern, 200, 200, 30, 30); });
        EXPECT_TRUE(hx::test::eventually([] { return hx::captureScreen().at(215, 216) == pattern::at(215, 216); }));
        WinShowWindow(window, FALSE);
        EXPECT_TRUE(hx::test::eventually([] { return hx::captureScreen().at(215, 216) != pattern::at(215, 216); }));
    }
    WinDestroyWindow(window);
}
