/*
 * Clips the asked area against each output and captures the overlaps one after another into a
 * single reused shared buffer, then converts and scales the pixels into the caller's rows. The
 * listener callbacks only record into a Frame; capture() dispatches m_queue until the recorded
 * flags let it go on, first for the buffer's description and then for the finished copy. The
 * buffer and the queue are shared by all reads, which is why read() holds m_lock across its
 * captures.
 */
#include "ScreenCopy.h"

#include <wlprotocols/screencopy.h>

#include <algorithm>
#include <cstring>

namespace hx::wayland {

namespace {

// A capture is answered within a frame or two of the output; a compositor
// that does not answer within this gives no picture.
constexpr auto kCaptureLimit = std::chrono::seconds(2);

} // namespace

// Filled by the listener during dispatch and polled by capture(), on whose stack it lives; the
// protocol frame is destroyed before it goes out of scope.
struct ScreenCopy::Frame {
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool described = false;
    bool listed = false;
    bool ready = false;
    bool failed = false;
    bool yInvert = false;
};

namespace {

using Frame = ScreenCopy::Frame;

void buffer(
    void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t stride)
{
    auto& f = *static_cast<Frame*>(data);
    f.format = format;
    f.width = int(w);
    f.height = int(h);
    f.stride = int(stride);
    f.described = true;
}
void flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
{
    static_cast<Frame*>(data)->yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    static_cast<Frame*>(data)->ready = true;
}
void failed(void* data, zwlr_screencopy_frame_v1*)
{
    static_cast<Frame*>(data)->failed = true;
}
// Empty but present: libwayland aborts when an event arrives for a null listener entry.
void damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
}
void dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
}
void bufferDone(void* data, zwlr_screencopy_frame_v1*)
{
    static_cast<Frame*>(data)->listed = true;
}
const zwlr_screencopy_frame_v1_listener kListener { buffer, flags, ready, failed, damage, dmabuf, bufferDone };

// The word of a pixel in the formats a compositor offers for shm, as
// 0x00RRGGBB.
bool knownFormat(std::uint32_t format)
{
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XBGR8888
        || format == WL_SHM_FORMAT_ABGR8888;
}
// For red 0x11, green 0x22 and blue 0x33 an XBGR word is 0x00332211; swapping its outer colour
// bytes gives 0x00112233. The XRGB and ARGB words only lose their top byte.
std::uint32_t toRgb(std::uint32_t word, std::uint32_t format)
{
    if (format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888)
        return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
    return word & 0x00FFFFFF;
}

} // namespace

ScreenCopy::ScreenCopy(const WaylandConnection& c, const Outputs& outputs)
    : m_c(c)
    , m_outputs(outputs)
    , m_queue(wl_display_create_queue(c.get()))
{
}

ScreenCopy::~ScreenCopy()
{
    // The buffer's proxy sits on m_queue, so it goes before the queue.
    m_buffer.release();
    wl_event_queue_destroy(m_queue);
}

bool ScreenCopy::read(const RECTL& area, std::uint32_t* pixels)
{
    LayoutRect whole = m_outputs.toLayout(area);
    if (whole.width <= 0 || whole.height <= 0)
        return false;
    // Clears width times height words of the layout rectangle, so `pixels` must hold that many
    // even where no output lies.
    std::fill(pixels, pixels + std::size_t(whole.width) * std::size_t(whole.height), 0u);
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Output& o : m_outputs.all()) {
        int left = std::max(whole.x, o.x), top = std::max(whole.y, o.y);
        int right = std::min(whole.x + whole.width, o.x + o.width);
        int bottom = std::min(whole.y + whole.height, o.y + o.height);
        if (left >= right || top >= bottom)
            continue;
        if (!capture(o, LayoutRect { left, top, right - left, bottom - top }, whole, pixels))
            return false;
    }
    return true;
}

bool ScreenCopy::capture(const Output& output, const LayoutRect& part, const LayoutRect& whole, std::uint32_t* pixels)
{
    Frame f;
    zwlr_screencopy_frame_v1* frame;
    {
        // Creating the frame through a proxy on m_queue puts its events there from the start, so
        // the reader of the default queue cannot dispatch them before the listener is set.
        QueuedProxy manager(m_c.globals().screencopy, m_queue);
        frame = zwlr_screencopy_manager_v1_capture_output_region(manager.as<zwlr_screencopy_manager_v1>(), 0,
            output.output, part.x - output.x, part.y - output.y, part.width, part.height);
    }
    zwlr_screencopy_frame_v1_add_listener(frame, &kListener, &f);
    // buffer_done exists from version 3 on; waiting for it on an older frame would only run into
    // the deadline.
    bool listsBuffers = zwlr_screencopy_frame_v1_get_version(frame) >= 3;
    auto deadline = WaylandConnection::Clock::now() + kCaptureLimit;
    bool ok = m_c.dispatch(
        m_queue, [&] { return f.failed || (f.described && (f.listed || !listsBuffers)); }, deadline);
    ok = ok && !f.failed && knownFormat(f.format) && f.width > 0 && f.height > 0;
    if (ok && !m_buffer.fits(f.width, f.height, f.format, f.stride))
        ok = m_buffer.make(m_c.globals().shm, m_queue, f.width, f.height, f.format, f.stride);
    if (ok) {
        zwlr_screencopy_frame_v1_copy(frame, m_buffer.get());
        ok = m_c.dispatch(
                 m_queue, [&] { return f.ready || f.failed; }, deadline)
            && f.ready;
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!ok)
        return false;
    // The buffer may be larger than the logical region (a scaled output):
    // each logical pixel takes the buffer's pixel at its place.
    const int wordsPerRow = f.stride / 4;
    for (int row = 0; row < part.height; ++row) {
        // With 150 buffer rows for 100 logical ones, row 10 reads row 15, or row 134 when
        // inverted. The product is 64-bit so that it cannot overflow an int.
        int sourceRow = int(std::int64_t(row) * f.height / part.height);
        if (f.yInvert)
            sourceRow = f.height - 1 - sourceRow;
        const std::uint32_t* from = m_buffer.pixels() + std::size_t(sourceRow) * std::size_t(wordsPerRow);
        // Host rows run bottom up.
        int hostRow = whole.height - 1 - (part.y - whole.y + row);
        // In a 1080-row area, the first row of a part 80 rows down lands in host row 999.
        std::uint32_t* to = pixels + std::size_t(hostRow) * std::size_t(whole.width) + std::size_t(part.x - whole.x);
        if (f.width == part.width) {
            for (int x = 0; x < part.width; ++x)
                to[x] = toRgb(from[x], f.format);
        } else {
            for (int x = 0; x < part.width; ++x)
                to[x] = toRgb(from[std::int64_t(x) * f.width / part.width], f.format);
        }
    }
    return true;
}

} // namespace hx::wayland
