// The 32 bytes that every velmar process of a prefix shares: the running
// server's control window at offset 0 and the number of server loops started
// at offset 16. Processes and threads read and write the two words without a
// lock, so each access is a relaxed atomic one on the shared word.
#pragma once

#include <halvix/types.h>

#include <cstdint>

class SharedInstanceBlock {
public:
    static constexpr ULONG Size = 32;
    static constexpr ULONG ControlWindowOffset = 0;
    static constexpr ULONG ServerLoopsOffset = 16;

    // The block of this process, mapped on first use.
    static SharedInstanceBlock& instance();

    HWND controlWindow() const;
    void setControlWindow(HWND hwnd);
    std::int32_t serverLoops() const;
    void setServerLoops(std::int32_t count);
    // Adds one to the server-loop counter and returns the count before.
    std::int32_t incrementServerLoops();

    explicit SharedInstanceBlock(void* memory);

private:
    std::uint32_t& word(ULONG offset) const;

    unsigned char* m_memory;
};
