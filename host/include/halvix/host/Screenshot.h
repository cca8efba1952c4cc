// Screenshots of the embedded desktop: the composed screen as an image, as
// a PNG file, and from another process of the prefix.
//
// Each process with a desktop serves its screen on a Unix socket in the
// prefix's runtime directory, "screen-<pid>.sock" (the directory is 0700,
// the socket 0600, and both ends check the peer's user id), started by the
// first window presentation space the process makes, or by
// startScreenService(). "halvix screenshot FILE [--pid PID]" uses it.
#pragma once

#include <halvix/types.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx {

// Pixels 0x00RRGGBB, bottom row first, so that at(x, y) takes the window
// system's screen coordinates.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The screen as it is now: read from the display where it has pixels of its
// own (a real screen), else composed (desktop background, then the visible
// windows bottom to top).
ScreenImage captureScreen();

// What a presentation space shows: the selected bitmap of a memory space,
// the window's own surface, or for the desktop's space the composed
// screen. False for a bad handle or a memory space without a bitmap.
bool capturePresentationSpace(HPS hps, ScreenImage& image);

// One window as it shows itself: its surface with its visible descendants
// over it, bottom row first, or with topDown the top row first (as a real
// display takes it). False for a window that is gone or empty.
bool captureWindow(HWND hwnd, ScreenImage& image, bool topDown = false);

// The composed screen as a PNG file (8-bit RGB). False when it cannot be
// written.
bool saveScreenshot(const std::string& pngPath);

// The largest side readPng accepts: twice the largest screen. A file is
// outside input (another process may hand it over), and a header may
// promise any size.
inline constexpr int MaxPngSide = 16384;

// PNG encoding and decoding of an image (8-bit RGB; alpha is dropped).
bool encodePng(const ScreenImage& image, std::vector<unsigned char>& png);
bool writePng(const std::string& path, const ScreenImage& image);
bool readPng(const std::string& path, ScreenImage& image);

// Starts this process's screen service once; later calls do nothing.
void startScreenService();

// Asks the running process pid of this prefix (0: the only one that serves
// its screen) for its screen as PNG data. False with a one-line reason in
// error when there is none, or several and no pid, or it does not answer.
bool requestScreenshot(pid_t pid, std::vector<unsigned char>& png, std::string& error);

} // namespace hx
