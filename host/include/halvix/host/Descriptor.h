// A Linux file descriptor owned by one scope: closed (and with it any flock
// on it) on every way out, unless released.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace hx {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release()
    {
        int const fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Moves a whole buffer with a call that may move less at a time (write,
// send, recv), going on after interrupted calls; false when the call fails
// or the other end is gone.
template <typename Byte, typename Transfer> bool transferAll(Byte* data, std::size_t size, Transfer transfer)
{
    while (size > 0) {
        ssize_t n = transfer(data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes all of it to a file or pipe.
inline bool writeAll(int fd, const void* data, std::size_t size)
{
    return transferAll(
        static_cast<const char*>(data), size, [fd](const char* p, std::size_t n) { return ::write(fd, p, n); });
}

inline bool writeAll(int fd, const std::string& text)
{
    return writeAll(fd, text.data(), text.size());
}

} // namespace hx
