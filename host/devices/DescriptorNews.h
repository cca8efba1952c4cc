// Turns new input on a descriptor (an input device, a display connection)
// into news for a waiting read: a thread sleeps in epoll on the descriptor,
// edge-triggered, and bumps a word each time more input arrives. It never
// wakes otherwise.
#pragma once

#include <cstdint>
#include <thread>

namespace hx {

class DescriptorNews {
public:
    explicit DescriptorNews(int fd);
    ~DescriptorNews();
    DescriptorNews(const DescriptorNews&) = delete;
    DescriptorNews& operator=(const DescriptorNews&) = delete;

    bool ok() const { return m_thread.joinable(); }
    const std::uint32_t* word() const { return &m_word; }
    // For input that someone else took off the descriptor into a buffer of
    // its own, which the edge does not show.
    void announce();

private:
    void run();

    int m_epoll = -1;
    int m_stop = -1;
    std::uint32_t m_word = 0;
    std::thread m_thread;
};

} // namespace hx
