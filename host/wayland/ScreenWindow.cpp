/*
 * Puts one screen-sized foreign window on a thread of its own and forwards the wheel and clicks on
 * it to the display. start() creates the thread once, layoutChanged() posts to it to resize the
 * window, and the destructor ends it. m_window is atomic because that thread sets it while the
 * pointer calls compare against it.
 */
#include "ScreenWindow.h"

namespace hx::wayland {

namespace {

constexpr ULONG kFollowLayout = 1;

} // namespace

ScreenWindow::ScreenWindow(WindowDisplay& display, std::string why)
    : m_display(display)
    , m_why(std::move(why))
    , m_ops(std::make_shared<DetachableOps>(*this))
{
}

ScreenWindow::~ScreenWindow()
{
    // Detached first, so that the window can no longer call into this object while it is torn
    // down.
    m_ops->detach();
    if (m_thread)
        m_thread->stop([this] { WinDestroyWindow(m_window.exchange(0)); });
}

RECTL ScreenWindow::screen() const
{
    Layout l = m_display.layout();
    return RECTL { 0, 0, l.width, l.height };
}

void ScreenWindow::start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<WindowsThread>(
        [this] {
            m_window = createForeignWindow(kClassName, m_ops, screen(), true);
            // Beneath the host's own windows, which stay above it.
            restackDesktop({ m_window });
        },
        [this](ULONG) { updateForeignWindow(m_window, screen(), true); });
}

void ScreenWindow::layoutChanged()
{
    // The size is not sent along: the handler asks for the layout when it runs.
    if (m_thread)
        m_thread->post(kFollowLayout);
}

bool ScreenWindow::takesPointerAt(HWND hwnd, POINTL)
{
    return hwnd == m_window;
}

bool ScreenWindow::scroll(HWND, WheelAxis axis, int clicks)
{
    return m_display.wheel(axis, clicks);
}

bool ScreenWindow::click(HWND, POINTL at, int button)
{
    return m_display.click(at, button);
}

// Nothing to move: the window is the screen. A raise changes nothing either.
bool ScreenWindow::place(HWND hwnd, LONG, LONG, ULONG flags)
{
    return hwnd == m_window && !(flags & SWP_MOVE);
}

bool ScreenWindow::movable(HWND) const
{
    return false;
}

} // namespace hx::wayland
