// A table of host objects reached through 32-bit handles.
//
// A handle packs a type tag (bits 28-31), a generation (bits 16-27) and a
// slot number plus one (bits 0-15), so it is never 0, a handle of one kind
// never finds an object of another kind, and a closed handle stays invalid
// after its slot is reused. Lookups hand out shared ownership, so an object
// stays alive while a call works on it even if another thread closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hx {

template <typename T> class HandleTable {
public:
    static constexpr std::uint32_t MaxSlots = 0xFFFF;

    // tag: 1 to 15, different for each kind of handle.
    explicit HandleTable(std::uint32_t tag)
        : m_tag(tag & 0xF)
    {
    }

    // The new handle, or 0 when the table is full.
    std::uint32_t add(std::shared_ptr<T> object)
    {
        std::lock_guard lock(m_mutex);
        std::uint32_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            if (m_slots.size() >= MaxSlots)
                return 0;
            index = static_cast<std::uint32_t>(m_slots.size());
            m_slots.emplace_back();
        }
        Slot& slot = m_slots[index];
        slot.object = std::move(object);
        return encode(index, slot.generation);
    }

    std::shared_ptr<T> get(std::uint32_t handle) const
    {
        std::lock_guard lock(m_mutex);
        const Slot* slot = find(handle);
        return slot ? slot->object : nullptr;
    }

    // Removes the object; null when the handle was not valid.
    std::shared_ptr<T> remove(std::uint32_t handle)
    {
        std::lock_guard lock(m_mutex);
        if (!find(handle))
            return nullptr;
        Slot* slot = &m_slots[decodeIndex(handle)];
        std::shared_ptr<T> object = std::move(slot->object);
        slot->object.reset();
        slot->generation = nextGeneration(slot->generation);
        m_free.push_back(decodeIndex(handle));
        return object;
    }

    // The live objects, for sweeps such as releasing what an ended thread owned.
    std::vector<std::shared_ptr<T>> objects() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<T>> all;
        for (const Slot& slot : m_slots) {
            if (slot.object)
                all.push_back(slot.object);
        }
        return all;
    }

private:
    struct Slot {
        std::shared_ptr<T> object;
        std::uint32_t generation = 1;
    };

    static std::uint32_t nextGeneration(std::uint32_t generation)
    {
        generation = (generation + 1) & 0xFFF;
        return generation ? generation : 1;
    }
    static std::uint32_t decodeIndex(std::uint32_t handle) { return (handle & 0xFFFF) - 1; }

    std::uint32_t encode(std::uint32_t index, std::uint32_t generation) const
    {
        return (m_tag << 28) | (generation << 16) | (index + 1);
    }

    const Slot* find(std::uint32_t handle) const
    {
        if ((handle >> 28) != m_tag || (handle & 0xFFFF) == 0)
            return nullptr;
        std::uint32_t index = decodeIndex(handle);
        if (index >= m_slots.size())
            return nullptr;
        const Slot& slot = m_slots[index];
        if (!slot.object || slot.generation != ((handle >> 16) & 0xFFF))
            return nullptr;
        return &slot;
    }

    std::uint32_t m_tag;
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
};

} // namespace hx
