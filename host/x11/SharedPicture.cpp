/*
 * Keeps one shared memory segment for pictures going to the server and coming back. put and get
 * both pass through reserve, which replaces the segment when it is too small; a failed allocation
 * or attach clears m_usable for good, so later calls give up at once. There is no lock here, so
 * callers must take turns.
 */
#include "SharedPicture.h"

#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace hx::x11 {

SharedPicture::SharedPicture(xcb_connection_t* c)
    : m_c(c)
{
    xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    m_usable = version != nullptr;
    std::free(version);
}

SharedPicture::~SharedPicture()
{
    release();
}

void SharedPicture::release()
{
    if (!m_memory)
        return;
    // The server handles the detach after earlier puts, and its own attachment keeps the memory
    // alive until then.
    xcb_shm_detach(m_c, m_segment);
    shmdt(m_memory);
    m_memory = nullptr;
    m_size = 0;
}

// The segment is removed as soon as both sides have it attached, so that it
// goes with the process however the process ends.
bool SharedPicture::reserve(std::size_t bytes)
{
    // The segment only grows: a smaller picture reuses the larger one.
    if (m_memory && m_size >= bytes)
        return true;
    release();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        m_usable = false;
        return false;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        m_usable = false;
        return false;
    }
    m_segment = xcb_generate_id(m_c);
    // The check waits for the server's answer, so its attachment is settled before the id is
    // removed.
    xcb_generic_error_t* error = xcb_request_check(m_c, xcb_shm_attach_checked(m_c, m_segment, std::uint32_t(id), 0));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(memory);
        m_usable = false;
        return false;
    }
    m_memory = memory;
    m_size = bytes;
    return true;
}

bool SharedPicture::put(
    xcb_window_t window, xcb_gcontext_t gc, std::uint8_t depth, int width, int height, const std::uint32_t* topDown)
{
    std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (!m_usable || width > 0x7FFF || height > 0x7FFF || !reserve(bytes))
        return false;
    std::memcpy(m_memory, topDown, bytes);
    xcb_shm_put_image(m_c, window, gc, std::uint16_t(width), std::uint16_t(height), 0, 0, std::uint16_t(width),
        std::uint16_t(height), 0, 0, depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
    // The request is only queued; the server may still be reading the memory.
    return true;
}

} // namespace hx::x11

namespace hx::x11 {

const std::uint32_t* SharedPicture::get(xcb_drawable_t drawable, int x, int y, int width, int height)
{
    std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (!m_usable || width > 0x7FFF || height > 0x7FFF || !reserve(bytes))
        return nullptr;
    xcb_shm_get_image_reply_t* image = xcb_shm_get_image_reply(m_c,
        xcb_shm_get_image(m_c, drawable, std::int16_t(x), std::int16_t(y), std::uint16_t(width), std::uint16_t(height),
            ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr);
    // The reply arrives after the server has written the pixels. At 16 bits a pixel, a 100 by 100
    // area yields 20000 bytes instead of 40000 and is refused.
    bool whole = image && image->size >= bytes;
    std::free(image);
    return whole ? static_cast<const std::uint32_t*>(m_memory) : nullptr;
}

} // namespace hx::x11
