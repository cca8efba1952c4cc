/*
 * Keeps messages in a circular array, where the i-th lies at m_head + i wrapped by a mask, so
 * adding or removing at the ends moves no other message until the array must grow.
 */
#include "MessageRing.h"

#include <utility>

namespace hx::win {

namespace {
constexpr std::size_t FirstRoom = 16;
} // namespace

void MessageRing::push(const QMSG& msg)
{
    if (m_size == m_slots.size())
        grow();
    slot(m_size) = msg;
    ++m_size;
}

void MessageRing::popFront()
{
    // The mask wraps because the length is a power of two: with 16 slots, 15 is followed by 0. The
    // ring must not be empty, or m_size would wrap below zero.
    m_head = (m_head + 1) & (m_slots.size() - 1);
    --m_size;
}

void MessageRing::erase(std::size_t i)
{
    if (i == 0) {
        popFront();
        return;
    }
    for (std::size_t j = i; j + 1 < m_size; ++j)
        slot(j) = slot(j + 1);
    --m_size;
}

void MessageRing::clear()
{
    std::vector<QMSG>().swap(m_slots);
    m_head = 0;
    m_size = 0;
}

void MessageRing::swap(MessageRing& other) noexcept
{
    m_slots.swap(other.m_slots);
    std::swap(m_head, other.m_head);
    std::swap(m_size, other.m_size);
}

void MessageRing::grow()
{
    std::vector<QMSG> bigger(m_slots.empty() ? FirstRoom : m_slots.size() * 2);
    // Copied from the oldest on, so the new array starts at slot 0 and m_head can be reset.
    for (std::size_t i = 0; i < m_size; ++i)
        bigger[i] = at(i);
    m_slots.swap(bigger);
    m_head = 0;
}

} // namespace hx::win
