// The messages of one list in order, in a ring that grows by doubling and
// keeps its room when emptied: a list that one thread fills and another
// drains allocates nothing once it has grown, where chunked storage would
// allocate on one thread and free on the other every few messages.
#pragma once

#include <halvix/window.h>

#include <cstddef>
#include <vector>

namespace hx::win {

class MessageRing {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The i-th message from the oldest; i below size().
    const QMSG& at(std::size_t i) const { return m_slots[(m_head + i) & (m_slots.size() - 1)]; }

    void push(const QMSG& msg);
    void popFront();
    // Removes the i-th message, keeping the order of the others.
    void erase(std::size_t i);
    // Empties the ring and gives its room back.
    void clear();
    void swap(MessageRing& other) noexcept;

private:
    QMSG& slot(std::size_t i) { return m_slots[(m_head + i) & (m_slots.size() - 1)]; }
    void grow();

    // A power of two long, or empty.
    std::vector<QMSG> m_slots;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

} // namespace hx::win
