#include "server/SharedInstanceBlock.h"

#include <halvix/kernel.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr const char* BlockName = "\\SHAREMEM\\VELMAR\\INSTANCE";

// Used only when the shared block cannot be had: the single-instance rule
// then holds within this process alone, which still lets the server run.
alignas(8) unsigned char s_localBlock[SharedInstanceBlock::Size];

} // namespace

SharedInstanceBlock& SharedInstanceBlock::instance()
{
    static SharedInstanceBlock block = [] {
        PVOID memory = nullptr;
        if (APIRET rc = DosGetSharedProgramMem(BlockName, Size, &memory); rc != NO_ERROR) {
            std::fprintf(stderr, "velmar: shared instance block unavailable (rc=%u); this process stands alone\n", rc);
            memory = s_localBlock;
        }
        return SharedInstanceBlock(memory);
    }();
    return block;
}

SharedInstanceBlock::SharedInstanceBlock(void* memory)
    : m_memory(static_cast<unsigned char*>(memory))
{
}

std::uint32_t& SharedInstanceBlock::word(ULONG offset) const
{
    return *reinterpret_cast<std::uint32_t*>(m_memory + offset);
}

HWND SharedInstanceBlock::controlWindow() const
{
    return std::atomic_ref<std::uint32_t>(word(ControlWindowOffset)).load(std::memory_order_relaxed);
}

void SharedInstanceBlock::setControlWindow(HWND hwnd)
{
    std::atomic_ref<std::uint32_t>(word(ControlWindowOffset)).store(hwnd, std::memory_order_relaxed);
}

std::int32_t SharedInstanceBlock::serverLoops() const
{
    return static_cast<std::int32_t>(
        std::atomic_ref<std::uint32_t>(word(ServerLoopsOffset)).load(std::memory_order_relaxed));
}

void SharedInstanceBlock::setServerLoops(std::int32_t count)
{
    std::atomic_ref<std::uint32_t>(word(ServerLoopsOffset))
        .store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
}

std::int32_t SharedInstanceBlock::incrementServerLoops()
{
    // One read-modify-write, so that two servers starting at the same moment
    // cannot both read 0 and both run.
    return static_cast<std::int32_t>(
        std::atomic_ref<std::uint32_t>(word(ServerLoopsOffset)).fetch_add(1, std::memory_order_relaxed));
}
