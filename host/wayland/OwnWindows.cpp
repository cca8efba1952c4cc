#include "OwnWindows.h"

#include <halvix/window.h>

#include <algorithm>
#include <cstring>

namespace hx::wayland {

namespace {

// A new surface is configured within a round trip or two.
constexpr auto kConfigureLimit = std::chrono::seconds(2);
// How long a paint waits for the compositor to give back a picture.
constexpr auto kReleaseLimit = std::chrono::milliseconds(50);

} // namespace

OwnWindows::OwnWindows(const WaylandConnection& c, const Outputs& outputs, PointerWatch& pointer)
    : m_c(c)
    , m_outputs(outputs)
    , m_pointer(pointer)
    , m_queue(wl_display_create_queue(c.get()))
{
}

OwnWindows::~OwnWindows()
{
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_windows.empty())
        forget(m_windows.begin()->first);
    wl_event_queue_destroy(m_queue);
}

void OwnWindows::forget(HWND hwnd)
{
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end())
        return;
    if (it->second.surface)
        m_pointer.forget(it->second.surface->surface());
    m_windows.erase(it);
}

void OwnWindows::changed(HWND hwnd)
{
    SWP swp {};
    bool alive = WinIsWindow(0, hwnd) && WinQueryWindowPos(hwnd, &swp);
    bool visible = alive && WinIsWindowVisible(hwnd) && swp.cx > 0 && swp.cy > 0;
    bool unpainted = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        wl_display_dispatch_queue_pending(m_c.get(), m_queue);
        if (!alive) {
            forget(hwnd);
            m_c.flush();
            return;
        }
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) {
            if (!visible)
                return;
            it = m_windows.try_emplace(hwnd).first;
        }
        RECTL host { swp.x, swp.y, swp.x + std::max<LONG>(swp.cx, 1), swp.y + std::max<LONG>(swp.cy, 1) };
        LayoutRect r = m_outputs.toLayout(host);
        if (!follow(hwnd, it->second, visible, r.x, r.y, r.width, r.height)) {
            forget(hwnd);
            return;
        }
        unpainted = visible && it->second.current < 0;
    }
    if (unpainted)
        paint(hwnd);
}

// A layer surface lives on one output: the window moves to a new surface
// when its centre crosses to another output (the nearest one when it lies
// off every output). Its margins may be negative, so a window pushed partly
// off the screen (as the magnifier may be) shows as much as the host has on
// the screen.
bool OwnWindows::follow(HWND hwnd, Shown& s, bool visible, int x, int y, int w, int h)
{
    const Output& o = m_outputs.outputAt(x + w / 2, y + h / 2);
    bool made = false;
    if (!s.surface || s.surface->output().output != o.output || s.surface->closed()) {
        if (s.surface)
            m_pointer.forget(s.surface->surface());
        s.surface = std::make_unique<LayerSurface>(m_c, m_queue, o, false, "halvix");
        s.current = -1;
        for (ShmBuffer& b : s.pictures)
            b.release();
        s.clear.release();
        made = true;
    }
    bool resized = w != s.width || h != s.height;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.surface->place(x, y, w, h);
    m_pointer.watch(s.surface->surface(), hwnd, x, y);
    if (made || resized) {
        s.surface->takeInput(visible && !m_through);
        s.surface->commit();
        if (!s.surface->waitUntilConfigured(WaylandConnection::Clock::now() + kConfigureLimit))
            return false;
    }
    if (resized || made) {
        s.current = -1;
        if (!s.clear.make(m_c.globals().shm, m_queue, w, h, WL_SHM_FORMAT_ARGB8888))
            return false;
    }
    bool hiding = s.visible && !visible;
    s.visible = visible;
    s.surface->takeInput(visible && !m_through);
    if (!visible || s.current < 0)
        s.surface->show(s.clear);
    else if (hiding || resized || made)
        showCurrent(s);
    else
        s.surface->commit();
    return true;
}

void OwnWindows::showCurrent(Shown& s)
{
    if (s.visible && s.current >= 0)
        s.surface->show(s.pictures[s.current]);
    else
        s.surface->show(s.clear);
}

ShmBuffer* OwnWindows::freePicture(Shown& s)
{
    ShmBuffer& b = s.pictures[s.next];
    if (b.busy() && s.current != s.next)
        m_c.dispatch(
            m_queue, [&] { return !b.busy(); }, WaylandConnection::Clock::now() + kReleaseLimit);
    // Still held: the compositor gets a new one, and lets the old go when
    // it is done with it.
    if (b.busy() || !b.fits(s.width, s.height, WL_SHM_FORMAT_ARGB8888, s.width * 4))
        if (!b.make(m_c.globals().shm, m_queue, s.width, s.height, WL_SHM_FORMAT_ARGB8888))
            return nullptr;
    return &b;
}

void OwnWindows::paint(HWND hwnd)
{
    std::lock_guard<std::mutex> painting(m_paintLock);
    if (!captureWindow(hwnd, m_picture, true))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    wl_display_dispatch_queue_pending(m_c.get(), m_queue);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end() || !it->second.surface)
        return;
    Shown& s = it->second;
    ShmBuffer* b = freePicture(s);
    if (!b)
        return;
    int w = std::min(s.width, m_picture.width), h = std::min(s.height, m_picture.height);
    for (int row = 0; row < h; ++row) {
        const std::uint32_t* from = m_picture.pixels.data() + std::size_t(row) * std::size_t(m_picture.width);
        std::uint32_t* to = b->pixels() + std::size_t(row) * std::size_t(s.width);
        for (int x = 0; x < w; ++x)
            to[x] = 0xFF000000u | from[x];
    }
    s.current = s.next;
    s.next = 1 - s.next;
    showCurrent(s);
}

void OwnWindows::passInputThrough(bool through)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_through = through;
    for (auto& [hwnd, s] : m_windows) {
        if (!s.surface)
            continue;
        s.surface->takeInput(s.visible && !through);
        s.surface->commit();
    }
}

} // namespace hx::wayland
