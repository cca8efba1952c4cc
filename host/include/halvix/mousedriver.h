// The pointing-device driver behind "MOUSE$" as its callers see it: the
// category 7 functions (IOCTL_POINTINGDEVICE of halvix/devices.h), the
// records they exchange, the bits of the packet's mode and scroll bytes, the
// sub-codes of the driver word and the event semaphore the driver shares.
// The records are little-endian, as the host is; a byte of DriverPacket not
// named here is carried as read.
#pragma once

#include <halvix/types.h>

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "driver records are little-endian");

// Functions.
inline constexpr ULONG PNT_READPACKET = 0x5F; // data: DriverPacket
inline constexpr ULONG PNT_WRITEPACKET = 0x5B; // parameter: DriverPacket
inline constexpr ULONG PNT_SCROLLTABLES = 0x70; // data: ScrollTablePacket
inline constexpr ULONG PNT_MOTIONPARAMS = 0x76; // data: ParameterPacket
inline constexpr ULONG PNT_DRIVERWORD = 0x78; // data: DriverWord
inline constexpr ULONG PNT_REGISTERSEM = 0x79; // data: the event semaphore's handle, 4 bytes

struct DriverPacket {
    USHORT length; // 16 before every read and write
    BYTE mode; // DRIVER_MODE_*
    BYTE scroll; // DRIVER_SCROLL_*
    BYTE reserved4;
    BYTE buttons; // bit 0 button 1, bit 1 button 2
    BYTE reserved6[2];
    SHORT vertical; // downward positive
    SHORT horizontal; // rightward positive
    BYTE reserved12[4];
};
static_assert(sizeof(DriverPacket) == 16 && offsetof(DriverPacket, mode) == 2 && offsetof(DriverPacket, scroll) == 3
    && offsetof(DriverPacket, buttons) == 5 && offsetof(DriverPacket, vertical) == 8
    && offsetof(DriverPacket, horizontal) == 10);

// DriverPacket::mode: bit 0 belongs to the driver and goes back unchanged;
// bits 1-3 select the second device by its source.
inline constexpr BYTE DRIVER_MODE_DRIVERS_BIT = 0x01;
inline constexpr BYTE DRIVER_MODE_SERVER_BITS = 0x0E;
inline constexpr BYTE DRIVER_MODE_NONE = 0x00;
inline constexpr BYTE DRIVER_MODE_A3 = 0x02;
inline constexpr BYTE DRIVER_MODE_B = 0x04;
inline constexpr BYTE DRIVER_MODE_2 = 0x08;

// DriverPacket::scroll.
inline constexpr BYTE DRIVER_SCROLL_NONE = 0;
inline constexpr BYTE DRIVER_SCROLL_UP = 1;
inline constexpr BYTE DRIVER_SCROLL_DOWN = 2;
inline constexpr BYTE DRIVER_SCROLL_LEFT = 3;
inline constexpr BYTE DRIVER_SCROLL_RIGHT = 4;

// DriverPacket::buttons.
inline constexpr BYTE DRIVER_BUTTON_1 = 0x01;
inline constexpr BYTE DRIVER_BUTTON_2 = 0x02;

struct DriverWord {
    USHORT subCode; // DRIVERWORD_*
    USHORT value;
};
static_assert(sizeof(DriverWord) == 4 && offsetof(DriverWord, value) == 2);

// DriverWord::subCode. The status query answers with the status word in
// the value; the scroll mode takes the server's useLMScroll.
inline constexpr USHORT DRIVERWORD_STATUS = 4;
inline constexpr USHORT DRIVERWORD_SCROLLMODE = 5;

struct ScrollTablePacket {
    USHORT flags;
    BYTE rowA[8];
    BYTE rowB[8];
};
static_assert(sizeof(ScrollTablePacket) == 18 && offsetof(ScrollTablePacket, rowB) == 10);

struct ParameterPacket {
    USHORT length; // 16
    BYTE bytes[14]; // offsets 2 to 15
};
static_assert(sizeof(ParameterPacket) == 16);

// The event semaphore the driver keeps while it is open; a post asks the
// server to reload its settings.
inline constexpr const char* DRIVER_EVENT_SEM_NAME = "\\SEM32\\PELVOR\\MAIN";
