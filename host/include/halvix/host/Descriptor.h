// A Linux file descriptor owned by one scope: closed (and with it any flock
// on it) on every way out, unless released.
#pragma once

#include <unistd.h>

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

} // namespace hx
