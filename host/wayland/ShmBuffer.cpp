/*
 * Backs a wl_buffer with an anonymous memory file mapped into this process, so both sides see the
 * same pixels. make() drops the former buffer before it builds a new one; released() clears the
 * mark set by attached(), but only once the chosen queue is dispatched. The listener holds the
 * object's address, so the object must stay in place while its buffer lives.
 */
#include "ShmBuffer.h"

#include "WaylandConnection.h"

#include <sys/mman.h>
#include <unistd.h>

namespace hx::wayland {

ShmBuffer::~ShmBuffer()
{
    release();
}

void ShmBuffer::release()
{
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (m_memory)
        munmap(m_memory, m_size);
    m_buffer = nullptr;
    m_memory = nullptr;
    m_size = 0;
    m_busy = false;
}

bool ShmBuffer::make(wl_shm* shm, wl_event_queue* queue, int width, int height, std::uint32_t format, int stride)
{
    release();
    if (width <= 0 || height <= 0)
        return false;
    // A stride of 0 or one too small becomes the tight one: width 100 gives 400 bytes, while 512
    // is kept.
    if (stride < width * 4)
        stride = width * 4;
    std::size_t size = std::size_t(stride) * std::size_t(height);
    int fd = memfd_create("halvix-wayland", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, off_t(size)) == 0)
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool;
    if (queue) {
        QueuedProxy wrapped(shm, queue);
        pool = wl_shm_create_pool(wrapped.as<wl_shm>(), fd, int(size));
    } else {
        pool = wl_shm_create_pool(shm, fd, int(size));
    }
    m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer keeps the pool's memory alive on the compositor's side, and our mapping outlives
    // the descriptor.
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener listener { &ShmBuffer::released };
    wl_buffer_add_listener(m_buffer, &listener, this);
    m_memory = memory;
    m_size = size;
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_format = format;
    return true;
}

void ShmBuffer::released(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->m_busy = false;
}

} // namespace hx::wayland
