// For tests: the screen of an X server made smaller or larger for real,
// through RandR, as a user's `xrandr --fb WxH` does it. Xvfb can take any
// size up to the one it started with (its framebuffer is never enlarged),
// and its one output has one mode, that starting size: a smaller screen
// cannot hold its CRTC, which is switched off first, as xrandr does (and
// stays off, as after the user's command on this server); once the screen
// holds the CRTC's mode again it is lit in it again. The destructor gives
// the screen back the size and CRTC it had, also when a test fails midway.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::test {

class RandrScreen {
public:
    // Reads the screen's CRTCs on the connection's first screen; not
    // usable(), with a reason(), where the server has no RandR 1.2.
    explicit RandrScreen(xcb_connection_t* c);
    ~RandrScreen();
    RandrScreen(const RandrScreen&) = delete;
    RandrScreen& operator=(const RandrScreen&) = delete;

    bool usable() const { return m_usable; }
    const std::string& reason() const { return m_reason; }
    int startWidth() const { return m_startWidth; }
    int startHeight() const { return m_startHeight; }

    // Returns once the server has the new size (its root window has it);
    // false, with reason(), when the server refuses it.
    bool resize(int width, int height);

private:
    struct Crtc {
        std::uint32_t id;
        std::uint32_t mode;
        int x, y, width, height;
        std::uint16_t rotation;
        std::vector<std::uint32_t> outputs;
        bool lit;
    };
    bool setCrtc(Crtc& crtc, bool lit);
    bool setScreenSize(int width, int height);
    bool rootIs(int width, int height);

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    bool m_usable = false;
    std::string m_reason;
    int m_startWidth = 0, m_startHeight = 0;
    int m_width = 0, m_height = 0;
    // The CRTCs lit when the test began, in their modes then.
    std::vector<Crtc> m_crtcs;
};

} // namespace hx::test
