#include "X11Display.h"

#include "EventThread.h"

#include <halvix/host/Screenshot.h>
#include <halvix/host/X11Display.h>

#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace hx::x11 {

namespace {

// How long a click passed on waits for a window manager to replay it.
constexpr std::chrono::milliseconds kReplayLimit { 500 };

// The host's buttons 1 and 2 are the left and right ones: X's 1 and 3.
std::uint8_t xButton(int hostButton)
{
    return hostButton == 2 ? 3 : hostButton == 3 ? 2 : 1;
}

} // namespace

std::unique_ptr<X11Display> X11Display::open(std::string& error)
{
    std::unique_ptr<XConnection> x = XConnection::open(error);
    if (!x)
        return nullptr;
    xcb_connection_t* c = x->get();
    auto xtest = reply(xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    if (!xtest) {
        error = "cannot use the X display " + x->name() + ": it has no XTEST extension";
        return nullptr;
    }
    std::unique_ptr<X11Display> display(new X11Display(std::move(x)));
    // Made after the constructor has finished, because the thread object is given the whole
    // display.
    display->m_events = std::make_unique<EventThread>(*display);
    // halvix screenshot reads the real screen through the process.
    startScreenService();
    return display;
}

X11Display::X11Display(std::unique_ptr<XConnection> x)
    : m_x(std::move(x))
    , m_own(*m_x)
    , m_input(std::make_shared<ForeignInput>(*this))
    , m_foreign(*m_x, m_own, m_input)
    , m_moves(*m_x)
    , m_bell(*m_x)
    , m_reader(m_x->pixels())
{
    readWindowManager();
}

X11Display::~X11Display() = default;

void X11Display::readWindowManager()
{
    m_moves.readWindowManager();
}

SIZEL X11Display::screenSize() const
{
    return SIZEL { m_x->width(), m_x->height() };
}

namespace {

// X's rows run top down, the host's bottom up; the pad byte goes.
void toHostRows(const std::uint32_t* topDown, int w, int h, std::uint32_t* bottomUp)
{
    // With three rows, host row 0 comes from X row 2. Both buffers hold w * h words without gaps
    // and must not overlap.
    for (int row = 0; row < h; ++row) {
        const std::uint32_t* from = topDown + std::size_t(h - 1 - row) * std::size_t(w);
        std::uint32_t* to = bottomUp + std::size_t(row) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            to[x] = from[x] & 0x00FFFFFF;
    }
}

} // namespace

bool X11Display::readScreen(const RECTL& area, std::uint32_t* pixels) const
{
    xcb_connection_t* c = m_x->pixels();
    int w = area.xRight - area.xLeft;
    int h = area.yTop - area.yBottom;
    if (w <= 0 || h <= 0)
        return false;
    // yTop is the edge just above the area. On a screen 1080 high, an area from 100 to 300 starts
    // at X row 780 and has 200 rows.
    std::int16_t x = std::int16_t(area.xLeft), y = std::int16_t(m_x->height() - area.yTop);
    {
        // Held until the rows are copied, because the next get overwrites the shared memory.
        std::lock_guard<std::mutex> guard(m_readLock);
        if (const std::uint32_t* shared = m_reader.get(m_x->root(), x, y, w, h)) {
            toHostRows(shared, w, h, pixels);
            return true;
        }
    }
    auto image = reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root(), x, y, std::uint16_t(w), std::uint16_t(h), ~0u),
        nullptr));
    // The length is checked before copying, since a screen with fewer than four bytes a pixel
    // returns less data than the loop would read.
    if (!image || xcb_get_image_data_length(image.get()) < w * h * 4)
        return false;
    toHostRows(reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get())), w, h, pixels);
    return true;
}

// On failure the outputs are left untouched, so callers set their own defaults first.
bool X11Display::queryPointer(std::int32_t* x, std::int32_t* y, std::uint16_t* mask) const
{
    xcb_connection_t* c = m_x->pixels();
    auto p = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x->root()), nullptr));
    if (!p)
        return false;
    *x = p->root_x;
    *y = p->root_y;
    *mask = p->mask;
    return true;
}

POINTL X11Display::pointerPosition() const
{
    std::int32_t x = 0, y = 0;
    std::uint16_t mask = 0;
    // A failed query yields the host's origin, the lower-left corner, and the caller cannot tell
    // it from a real position.
    if (!queryPointer(&x, &y, &mask))
        return POINTL { 0, 0 };
    return POINTL { x, m_x->toHostY(y) };
}

void X11Display::setPointerPosition(POINTL point)
{
    xcb_warp_pointer(
        m_x->get(), XCB_WINDOW_NONE, m_x->root(), 0, 0, 0, 0, std::int16_t(point.x), std::int16_t(m_x->toXY(point.y)));
    // The pointer is read over the other connection; the round trip makes sure such a read sees
    // the new position.
    m_x->sync();
}

ULONG X11Display::pointerButtons() const
{
    std::int32_t x = 0, y = 0;
    std::uint16_t mask = 0;
    if (!queryPointer(&x, &y, &mask))
        return 0;
    // X's button 3 becomes bit 2 and its button 2 becomes bit 4, so left and right held together
    // give 3.
    return ((mask & XCB_BUTTON_MASK_1) ? 1u : 0u) | ((mask & XCB_BUTTON_MASK_3) ? 2u : 0u)
        | ((mask & XCB_BUTTON_MASK_2) ? 4u : 0u);
}

void X11Display::fakeMotion(std::int32_t x, std::int32_t y) const
{
    // The detail of 0 makes the motion absolute. It is only queued, as in fakeButton; callers
    // flush or sync.
    xcb_test_fake_input(
        m_x->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x->root(), std::int16_t(x), std::int16_t(y), 0);
}

// The click lands wherever the pointer is at that moment, so any motion must be queued first.
void X11Display::fakeButton(std::uint8_t button) const
{
    xcb_connection_t* c = m_x->get();
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// Buttons 4/5 are the wheel up/down, 6/7 left/right.
bool X11Display::wheel(POINTL at, WheelAxis axis, int clicks)
{
    std::int32_t px = 0, py = 0;
    std::uint16_t mask = 0;
    if (clicks == 0 || !queryPointer(&px, &py, &mask))
        return false;
    std::uint8_t button = axis == WheelAxis::Vertical ? (clicks > 0 ? 4 : 5) : (clicks > 0 ? 7 : 6);
    std::int32_t x = at.x, y = m_x->toXY(at.y);
    bool elsewhere = x != px || y != py;
    if (elsewhere)
        fakeMotion(x, y);
    for (int i = 0; i < std::abs(clicks); ++i)
        fakeButton(button);
    if (elsewhere)
        fakeMotion(px, py);
    xcb_flush(m_x->get());
    return true;
}

// Our own windows let the click through until the server has the button
// up again: a window manager that grabs buttons to focus a window on its
// click freezes the press and replays it later, and a replay that found
// our window's shape back, or the pointer back where it was, would give
// the press to our window or the release to another place. A stuck replay
// is waited for no longer than the limit.
bool X11Display::click(POINTL at, int button)
{
    std::int32_t px = 0, py = 0;
    std::uint16_t mask = 0;
    if (button < 1 || button > 3 || !queryPointer(&px, &py, &mask))
        return false;
    std::uint8_t xb = xButton(button);
    m_own.passInputThrough(true);
    fakeMotion(at.x, m_x->toXY(at.y));
    fakeButton(xb);
    m_x->sync();
    auto deadline = std::chrono::steady_clock::now() + kReplayLimit;
    std::uint16_t held = std::uint16_t(XCB_BUTTON_MASK_1 << (xb - 1));
    std::int32_t x = 0, y = 0;
    while (queryPointer(&x, &y, &mask) && (mask & held) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fakeMotion(px, py);
    m_x->sync();
    m_own.passInputThrough(false);
    return true;
}

bool X11Display::placeForeign(HWND hwnd, LONG x, LONG y, ULONG flags)
{
    std::optional<ForeignWindow> w = m_foreign.find(hwnd);
    return w && m_moves.place(*w, x, y, flags);
}

void X11Display::ownWindowChanged(HWND hwnd)
{
    // A foreign host window already has its X window; following it here would put a second one on
    // the screen.
    if (!isForeignWindow(hwnd))
        m_own.changed(hwnd);
}

void X11Display::ownWindowPainted(HWND hwnd)
{
    // No such test is needed here, as paint returns at once for a window that m_own does not hold.
    m_own.paint(hwnd);
}

} // namespace hx::x11

namespace hx {

std::unique_ptr<DisplaySide> openX11Display(std::string& error)
{
    // A null result comes with the reason in error when XTEST is missing.
    return x11::X11Display::open(error);
}

} // namespace hx
