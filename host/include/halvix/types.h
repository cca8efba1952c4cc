// Basic types of the Halvix host interface.
//
// Every host call family (kernel.h, files.h, window.h, ...) builds on these.
// Handles are 32-bit values; 0 is never a valid handle. Message parameters
// and window results are pointer-sized, because a window may carry the
// address of the object bound to it (see WinSetWindowPtr in window.h).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::uint32_t;
using APIRET = std::uint32_t;
using PVOID = void*;
using PSZ = char*;
using PCSZ = const char*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Kernel handles.
using HFILE = std::uint32_t;
using HDIR = std::uint32_t;
using HMTX = std::uint32_t;
using HEV = std::uint32_t;
using TID = std::uint32_t;
using PID = std::uint32_t;

// Window-system and graphics handles.
using HAB = std::uint32_t;
using HMQ = std::uint32_t;
using HWND = std::uint32_t;
using HPS = std::uint32_t;
using HDC = std::uint32_t;
using HBITMAP = std::uint32_t;
using HINI = std::uint32_t;
using HOBJECT = std::uint32_t;

using MPARAM = std::uintptr_t;
using MRESULT = std::uintptr_t;

struct POINTL {
    LONG x = 0;
    LONG y = 0;
};

struct RECTL {
    LONG xLeft = 0;
    LONG yBottom = 0;
    LONG xRight = 0;
    LONG yTop = 0;
};

struct SIZEL {
    LONG cx = 0;
    LONG cy = 0;
};

// Message parameter helpers: two 16-bit halves in the low 32 bits.
constexpr MPARAM MPFROM2SHORT(USHORT lo, USHORT hi)
{
    return static_cast<MPARAM>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
constexpr SHORT SHORT1FROMMP(MPARAM mp)
{
    return static_cast<SHORT>(static_cast<USHORT>(mp & 0xFFFF));
}
constexpr SHORT SHORT2FROMMP(MPARAM mp)
{
    return static_cast<SHORT>(static_cast<USHORT>((mp >> 16) & 0xFFFF));
}
constexpr USHORT USHORT1FROMMP(MPARAM mp)
{
    return static_cast<USHORT>(mp & 0xFFFF);
}
constexpr USHORT USHORT2FROMMP(MPARAM mp)
{
    return static_cast<USHORT>((mp >> 16) & 0xFFFF);
}
