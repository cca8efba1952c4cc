/*
 * Waits in a thread on two descriptors, the watched one and an eventfd whose only use is to end
 * the thread. The constructor starts the thread as its last step, so a failure before that leaves
 * ok() false. The destructor signals, joins, and only then closes what the thread was using; the
 * watched descriptor stays the caller's to close.
 */
#include "DescriptorNews.h"

#include <halvix/host/NewsWait.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace hx {

DescriptorNews::DescriptorNews(int fd)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_stop < 0)
        return;
    epoll_event input {};
    input.events = EPOLLIN | EPOLLET;
    input.data.fd = fd;
    epoll_event stop {};
    // Unlike the input, the stop event is level-triggered: once written it stays ready, so the
    // thread cannot miss it.
    stop.events = EPOLLIN;
    stop.data.fd = m_stop;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &input) != 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stop, &stop) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

DescriptorNews::~DescriptorNews()
{
    if (m_thread.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    if (m_stop >= 0)
        ::close(m_stop);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void DescriptorNews::announce()
{
    announceNews(&m_word, false);
}

void DescriptorNews::run()
{
    for (;;) {
        epoll_event events[2];
        int n = ::epoll_wait(m_epoll, events, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == m_stop)
                return;
            // Epoll reports these two conditions even though only EPOLLIN was asked for.
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                // A descriptor that is gone stays "ready": tell the reader
                // once and stop watching.
                announce();
                return;
            }
            announce();
        }
    }
}

} // namespace hx
