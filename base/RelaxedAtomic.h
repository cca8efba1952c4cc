// A word shared between threads without a lock, read and written whole.
//
// The settings record and the server's stop flags are read by several
// threads while one of them may reload them; relaxed atomics keep every read
// and write whole without imposing an order nobody relies on. The wrapper
// reads and assigns like the plain field it replaces.
#pragma once

#include <atomic>

template <typename T> class RelaxedAtomic {
public:
    constexpr RelaxedAtomic(T value = T {}) noexcept
        : m_value(value)
    {
    }
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    operator T() const noexcept { return m_value.load(std::memory_order_relaxed); }
    T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    RelaxedAtomic& operator=(T value) noexcept
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    T exchange(T value) noexcept { return m_value.exchange(value, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};
