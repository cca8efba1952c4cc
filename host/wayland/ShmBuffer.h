// A picture in memory shared with the compositor (wl_shm): 32-bit pixels,
// top row first, that the compositor reads (our surfaces) or writes
// (screencopy) without going through the socket. The compositor holds an
// attached buffer until it releases it; busy() says so.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

namespace hx::wayland {

class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // A buffer of the size and format (WL_SHM_FORMAT_*) whose events go to
    // `queue` (null: the default queue); the pixels are zero. False when
    // the memory cannot be had.
    bool make(wl_shm* shm, wl_event_queue* queue, int width, int height, std::uint32_t format, int stride = 0);
    // The buffer fits the size, format and stride.
    bool fits(int width, int height, std::uint32_t format, int stride) const
    {
        return m_buffer && width == m_width && height == m_height && format == m_format && stride == m_stride;
    }
    void release();

    wl_buffer* get() const { return m_buffer; }
    std::uint32_t* pixels() const { return static_cast<std::uint32_t*>(m_memory); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    // Attached and not yet released by the compositor.
    bool busy() const { return m_busy; }
    void attached() { m_busy = true; }

private:
    static void released(void* data, wl_buffer* buffer);

    wl_buffer* m_buffer = nullptr;
    void* m_memory = nullptr;
    std::size_t m_size = 0;
    int m_width = 0, m_height = 0, m_stride = 0;
    std::uint32_t m_format = 0;
    bool m_busy = false;
};

} // namespace hx::wayland
