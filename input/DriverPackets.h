// The category 7 records exchanged with the pointing-device driver
// (little-endian, as the host is).
#pragma once

#include <halvix/types.h>

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "driver records are little-endian");

struct DriverPacket {
    USHORT length; // 16 before every read and write
    BYTE mode; // bit 0 the driver's, bits 1-3 the server's mode
    BYTE scroll; // 0 none, 1 up, 2 down, 3 left, 4 right
    BYTE reserved4;
    BYTE buttons; // bit 0 button 1, bit 1 button 2
    BYTE reserved6[2];
    SHORT vertical; // downward positive
    SHORT horizontal; // rightward positive
    BYTE reserved12[4];
};
static_assert(sizeof(DriverPacket) == 16 && offsetof(DriverPacket, buttons) == 5
    && offsetof(DriverPacket, vertical) == 8 && offsetof(DriverPacket, horizontal) == 10);

// DriverPacket::mode: bit 0 belongs to the driver and goes back unchanged;
// bits 1-3 select the second device by its source.
inline constexpr BYTE DRIVER_MODE_DRIVERS_BIT = 0x01;
inline constexpr BYTE DRIVER_MODE_NONE = 0x00;
inline constexpr BYTE DRIVER_MODE_A3 = 0x02;
inline constexpr BYTE DRIVER_MODE_B = 0x04;
inline constexpr BYTE DRIVER_MODE_2 = 0x08;

struct DriverWord {
    USHORT subCode;
    USHORT value;
};
static_assert(sizeof(DriverWord) == 4);

struct ScrollTablePacket {
    USHORT flags;
    BYTE rowA[8];
    BYTE rowB[8];
};
static_assert(sizeof(ScrollTablePacket) == 18);

struct ParameterPacket {
    USHORT length;
    BYTE bytes[14]; // offsets 2 to 15
};
static_assert(sizeof(ParameterPacket) == 16);
