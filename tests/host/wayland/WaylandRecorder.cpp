// A small Wayland client of the tests' own: one xdg toplevel of one colour
// that writes every pointer event it gets to a file, one line each, so that
// a test sees exactly which motions, clicks and wheel clicks arrived where
// (surface coordinates, whole pixels):
//
//   configured WIDTH HEIGHT        a buffer of that size is shown
//   enter X Y | leave | motion X Y
//   press BUTTON X Y | release BUTTON X Y   (1 left, 2 right, 3 middle)
//   axis vertical|horizontal DISCRETE VALUE X Y   (one pointer frame)
//
//   hx_wayland_recorder APP_ID RRGGBB WIDTH HEIGHT FILE
//
// WIDTH and HEIGHT are the size it asks for where the compositor leaves the
// choice to it (a floating window).
#include <wlprotocols/xdg-shell.h>

#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The state that every listener gets through its data pointer. main binds the globals and creates
// the window, configure events then lead to a buffer of the right size, and pointer events update
// the position and write lines. Everything runs on one thread inside wl_display_dispatch, so
// nothing is locked.
struct Recorder {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_pointer* pointer = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t colour = 0;
    int askedWidth = 0, askedHeight = 0;
    // The size from the latest toplevel configure. Zero means that the compositor leaves that
    // dimension to the client, and the asked size is used.
    int nextWidth = 0, nextHeight = 0;
    // The size of the buffer attached last. It starts at 0 by 0, which no real size equals, so the
    // first configure always draws.
    int shownWidth = 0, shownHeight = 0;
    bool closed = false;
    std::FILE* out = nullptr;
    // The last position from enter or motion. Button and axis events carry none, so their lines
    // use this one.
    double x = 0, y = 0;
    // The axis events of the pointer frame being read.
    bool axis[2] = { false, false };
    int discrete[2] = { 0, 0 };
    double value[2] = { 0, 0 };
};

// The attribute lets the compiler check the arguments against the format as it does for printf.
void line(Recorder& r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(Recorder& r, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
    std::fputc('\n', r.out);
    // Tests read the file while this process runs, so no line may wait in the stdio buffer.
    std::fflush(r.out);
}

// Rounds down rather than towards zero, so -0.5 becomes -1 and does not pass for the first pixel.
int px(double v)
{
    return int(std::floor(v));
}

// The compositor may read a buffer until it releases it, so the buffer is destroyed here and not
// in show, which makes a new one each time.
void bufferRelease(void*, wl_buffer* buffer)
{
    wl_buffer_destroy(buffer);
}
const wl_buffer_listener kBufferListener { bufferRelease };

// A buffer of the colour, shown at the size configured last.
void show(Recorder& r)
{
    int w = r.nextWidth > 0 ? r.nextWidth : r.askedWidth;
    int h = r.nextHeight > 0 ? r.nextHeight : r.askedHeight;
    // Four bytes a pixel without padding: 200 by 150 gives a stride of 800 and a size of 120000
    // bytes.
    std::size_t stride = std::size_t(w) * 4, size = stride * std::size_t(h);
    int fd = memfd_create("hx-recorder", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        std::exit(1);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
        std::exit(1);
    auto* pixels = static_cast<std::uint32_t*>(memory);
    for (std::size_t i = 0; i < size / 4; ++i)
        pixels[i] = 0xFF000000u | r.colour;
    munmap(memory, size);
    wl_shm_pool* pool = wl_shm_create_pool(r.shm, fd, int(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, int(stride), WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // request was made, so both can be given up at once.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &kBufferListener, nullptr);
    wl_surface_attach(r.surface, buffer, 0, 0);
    // This request needs wl_surface version 4, hence the version at which global binds the
    // compositor.
    wl_surface_damage_buffer(r.surface, 0, 0, w, h);
    wl_surface_commit(r.surface);
    r.shownWidth = w;
    r.shownHeight = h;
    line(r, "configured %d %d", w, h);
}

// Ends a configure sequence: toplevelConfigure has stored the size by now. The acknowledgement has
// to come before the commit that answers it.
void xdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto& r = *static_cast<Recorder*>(data);
    xdg_surface_ack_configure(surface, serial);
    int w = r.nextWidth > 0 ? r.nextWidth : r.askedWidth;
    int h = r.nextHeight > 0 ? r.nextHeight : r.askedHeight;
    // With an unchanged size, a bare commit completes the acknowledgement and the old buffer
    // stays, so no "configured" line is written.
    if (w != r.shownWidth || h != r.shownHeight)
        show(r);
    else
        wl_surface_commit(r.surface);
}
const xdg_surface_listener kXdgSurfaceListener { xdgSurfaceConfigure };

void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*)
{
    auto& r = *static_cast<Recorder*>(data);
    r.nextWidth = w;
    r.nextHeight = h;
}
// Only sets a flag, which main's loop reads after the current dispatch.
void toplevelClose(void* data, xdg_toplevel*)
{
    static_cast<Recorder*>(data)->closed = true;
}
// Bound at version 1: the events of later versions never come.
const xdg_toplevel_listener kToplevelListener { toplevelConfigure, toplevelClose, nullptr, nullptr };

void ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener { ping };

void enter(void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    auto& r = *static_cast<Recorder*>(data);
    r.x = wl_fixed_to_double(x);
    r.y = wl_fixed_to_double(y);
    line(r, "enter %d %d", px(r.x), px(r.y));
}
void leave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    line(*static_cast<Recorder*>(data), "leave");
}
void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto& r = *static_cast<Recorder*>(data);
    r.x = wl_fixed_to_double(x);
    r.y = wl_fixed_to_double(y);
    line(r, "motion %d %d", px(r.x), px(r.y));
}
// Left, right and middle become 1, 2 and 3, and another button keeps its raw input code.
void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state)
{
    auto& r = *static_cast<Recorder*>(data);
    int number = code == BTN_LEFT ? 1 : code == BTN_RIGHT ? 2 : code == BTN_MIDDLE ? 3 : int(code);
    line(r, "%s %d %d %d", state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release", number, px(r.x), px(r.y));
}
// Collects only; the line is written by frame. The arrays have two entries, so an unknown axis is
// dropped.
void axis(void* data, wl_pointer*, std::uint32_t, std::uint32_t which, wl_fixed_t value)
{
    auto& r = *static_cast<Recorder*>(data);
    if (which > 1)
        return;
    r.axis[which] = true;
    r.value[which] += wl_fixed_to_double(value);
}
// Closes a group of events that belong together. A wheel click up with discrete -1 and value -15
// at (100, 75) gives "axis vertical -1 -15 100 75". The sums are then cleared so that the next
// frame starts from zero, and a frame without axis events writes nothing.
void frame(void* data, wl_pointer*)
{
    auto& r = *static_cast<Recorder*>(data);
    for (int i = 0; i < 2; ++i) {
        if (!r.axis[i])
            continue;
        line(r, "axis %s %d %g %d %d", i == WL_POINTER_AXIS_VERTICAL_SCROLL ? "vertical" : "horizontal", r.discrete[i],
            r.value[i], px(r.x), px(r.y));
        r.axis[i] = false;
        r.discrete[i] = 0;
        r.value[i] = 0;
    }
}
// Empty but needed: libwayland aborts when an event arrives whose listener entry is null, and
// version 5 can send this one.
void axisSource(void*, wl_pointer*, std::uint32_t)
{
}
void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t)
{
}
// Stored in its own array, so it does not matter whether it comes before or after the axis event
// of the same frame.
void axisDiscrete(void* data, wl_pointer*, std::uint32_t which, std::int32_t steps)
{
    auto& r = *static_cast<Recorder*>(data);
    if (which <= 1)
        r.discrete[which] += steps;
}
// Bound at version 5: no high-resolution wheel events.
const wl_pointer_listener kPointerListener { enter, leave, motion, button, axis, frame, axisSource, axisStop,
    axisDiscrete, nullptr };

// Can come again whenever devices appear or go, so a pointer is created only if there is none and
// released when the capability is lost.
void capabilities(void* data, wl_seat* seat, std::uint32_t caps)
{
    auto& r = *static_cast<Recorder*>(data);
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !r.pointer) {
        r.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(r.pointer, &kPointerListener, &r);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && r.pointer) {
        wl_pointer_release(r.pointer);
        r.pointer = nullptr;
    }
}
void seatName(void*, wl_seat*, const char*)
{
}
const wl_seat_listener kSeatListener { capabilities, seatName };

// Runs once per global that the compositor announces. The seat is bound at version 5 for the frame
// and discrete axis events, and only the first seat is used.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& r = *static_cast<Recorder*>(data);
    std::string i = interface;
    if (i == wl_compositor_interface.name)
        r.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (i == wl_shm_interface.name)
        r.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (i == wl_seat_interface.name && !r.seat) {
        r.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(r.seat, &kSeatListener, &r);
    } else if (i == xdg_wm_base_interface.name) {
        r.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(r.wmBase, &kWmBaseListener, &r);
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t)
{
}
const wl_registry_listener kRegistryListener { global, globalRemove };

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s APP_ID RRGGBB WIDTH HEIGHT FILE\n", argv[0]);
        return 2;
    }
    Recorder r;
    r.colour = std::uint32_t(std::strtoul(argv[2], nullptr, 16)) & 0xFFFFFF;
    // Text that is no number reads as 0 and becomes 1, so the buffer never has an empty side.
    r.askedWidth = std::max(1, std::atoi(argv[3]));
    r.askedHeight = std::max(1, std::atoi(argv[4]));
    r.out = std::fopen(argv[5], "a");
    wl_display* display = wl_display_connect(nullptr);
    if (!r.out || !display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &r);
    // Waits until the globals announced at the start have been handled, so that the pointers can
    // be checked. A missing seat is accepted: the window then shows but logs no pointer events.
    wl_display_roundtrip(display);
    if (!r.compositor || !r.shm || !r.wmBase)
        return 1;
    r.surface = wl_compositor_create_surface(r.compositor);
    r.xdgSurface = xdg_wm_base_get_xdg_surface(r.wmBase, r.surface);
    xdg_surface_add_listener(r.xdgSurface, &kXdgSurfaceListener, &r);
    r.toplevel = xdg_surface_get_toplevel(r.xdgSurface);
    xdg_toplevel_add_listener(r.toplevel, &kToplevelListener, &r);
    xdg_toplevel_set_app_id(r.toplevel, argv[1]);
    xdg_toplevel_set_title(r.toplevel, argv[1]);
    // A first commit without a buffer is what makes the compositor send the first configure.
    // xdg-shell forbids attaching a buffer before that.
    wl_surface_commit(r.surface);
    // Blocks between events. Losing the connection makes dispatch return -1, so the client also
    // ends when the compositor goes away.
    while (!r.closed && wl_display_dispatch(display) >= 0) { }
    return 0;
}
