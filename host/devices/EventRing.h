// A fixed ring of small items inside shared memory (plain data only).
#pragma once

#include <cstdint>

namespace hx {

// Zero-filled memory is an empty ring, and a full ring refuses a new item instead of overwriting
// an old one. With N 64, head 62 and count 3, push writes items[1].
template <typename T, unsigned N> struct EventRing {
    T items[N];
    std::uint32_t head;
    std::uint32_t count;

    bool push(T item)
    {
        if (count >= N)
            return false;
        items[(head + count) % N] = item;
        ++count;
        return true;
    }
    bool pop(T* out)
    {
        // A count above N cannot come from push; such a ring reads as empty.
        if (count == 0 || count > N)
            return false;
        *out = items[head % N];
        head = (head + 1) % N;
        --count;
        return true;
    }
    bool peek(T* out) const
    {
        if (count == 0 || count > N)
            return false;
        *out = items[head % N];
        return true;
    }
    void clear() { head = count = 0; }
};

} // namespace hx
