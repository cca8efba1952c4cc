// A picture in memory shared with the X server (MIT-SHM): a window's
// picture is put, or the screen read, without going through the socket. Not used where the
// server lacks the extension or cannot attach the memory (a server on
// another machine); put() then says so and the caller sends the pixels.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

namespace hx::x11 {

class SharedPicture {
public:
    explicit SharedPicture(xcb_connection_t* c);
    ~SharedPicture();
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;

    // Puts top-down 32-bit rows into the window; false when shared memory
    // cannot be used. The caller ends with a round trip before the next put.
    bool put(xcb_window_t window, xcb_gcontext_t gc, std::uint8_t depth, int width, int height,
        const std::uint32_t* topDown);
    // Reads a rectangle of the drawable as top-down 32-bit rows (the
    // server's words, unmasked); null when shared memory cannot be used.
    // Good until the next call.
    const std::uint32_t* get(xcb_drawable_t drawable, int x, int y, int width, int height);

private:
    bool reserve(std::size_t bytes);
    void release();

    xcb_connection_t* m_c;
    bool m_usable = false;
    xcb_shm_seg_t m_segment = 0;
    void* m_memory = nullptr;
    std::size_t m_size = 0;
};

} // namespace hx::x11
