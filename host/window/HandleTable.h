// Handles of the window system: index plus generation, never 0, and a tag
// in the high byte (the process slot for windows) so that a handle of one
// kind or of another process is never taken for one of ours.
#pragma once

#include <halvix/types.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace hx::win {

template <typename T> class HandleTable {
public:
    explicit HandleTable(std::uint8_t tag = 0)
        : m_tag(tag)
    {
        // A random first generation keeps the handles of a process that took
        // over a dead process's slot from matching the old ones.
        std::random_device rd;
        m_firstGeneration = static_cast<std::uint8_t>(1 + rd() % 255);
    }

    void setTag(std::uint8_t tag) { m_tag = tag; }
    std::uint8_t tag() const { return m_tag; }

    ULONG add(std::shared_ptr<T> object)
    {
        std::size_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            if (m_slots.size() >= 0xFFFF)
                return 0;
            m_slots.push_back(Slot { m_firstGeneration, nullptr });
            index = m_slots.size() - 1;
        }
        m_slots[index].object = std::move(object);
        return encode(index);
    }

    std::shared_ptr<T> find(ULONG handle) const
    {
        std::size_t index;
        if (!decode(handle, &index))
            return nullptr;
        return m_slots[index].object;
    }

    // The object without a share of it: for callers whose lock keeps the
    // table from changing, so that a look-up touches no shared count.
    T* get(ULONG handle) const
    {
        std::size_t index;
        if (!decode(handle, &index))
            return nullptr;
        return m_slots[index].object.get();
    }

    bool remove(ULONG handle)
    {
        std::size_t index;
        if (!decode(handle, &index) || !m_slots[index].object)
            return false;
        m_slots[index].object.reset();
        std::uint8_t& generation = m_slots[index].generation;
        generation = static_cast<std::uint8_t>(generation == 255 ? 1 : generation + 1);
        m_free.push_back(index);
        return true;
    }

    bool owns(ULONG handle) const { return (handle >> 24) == m_tag; }

    template <typename F> void forEach(F&& f) const
    {
        for (const Slot& slot : m_slots)
            if (slot.object)
                f(slot.object);
    }

private:
    struct Slot {
        std::uint8_t generation;
        std::shared_ptr<T> object;
    };

    ULONG encode(std::size_t index) const
    {
        return (ULONG(m_tag) << 24) | (ULONG(m_slots[index].generation) << 16) | ULONG(index + 1);
    }

    bool decode(ULONG handle, std::size_t* index) const
    {
        if (!owns(handle) || (handle & 0xFFFF) == 0)
            return false;
        std::size_t i = (handle & 0xFFFF) - 1;
        if (i >= m_slots.size() || m_slots[i].generation != ((handle >> 16) & 0xFF))
            return false;
        *index = i;
        return true;
    }

    std::uint8_t m_tag;
    std::uint8_t m_firstGeneration = 1;
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free;
};

} // namespace hx::win
