// The category 7 calls that the device tests make on a MOUSE$ handle.
#pragma once

#include <halvix/devices.h>
#include <halvix/mousedriver.h>
#include <halvix/host/Device.h>

#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace mouse_calls {

inline std::unique_ptr<hx::Device> openMouse()
{
    // Preset to a value that is not success, so that an open which never sets rc fails the check.
    APIRET rc = 99;
    auto device = hx::openDevice("MOUSE$", 0, 0, &rc);
    EXPECT_EQ(rc, 0u);
    return device;
}

// Hands back only the return code of the query, which is what tells a usable source; the word that
// the driver fills in is dropped.
inline APIRET status(hx::Device& d)
{
    DriverWord word { DRIVERWORD_STATUS, 0 };
    ULONG len = sizeof word;
    return d.ioctl(IOCTL_POINTINGDEVICE, PNT_DRIVERWORD, nullptr, 0, nullptr, &word, sizeof word, &len);
}

inline void writeMode(hx::Device& d, BYTE mode)
{
    // Byte 0 holds the packet's length and byte 2 the mode, the same places where readPacket()
    // finds them.
    BYTE packet[16] = { 16, 0, mode };
    ASSERT_EQ(d.ioctl(IOCTL_POINTINGDEVICE, PNT_WRITEPACKET, packet, sizeof packet, nullptr, nullptr, 0, nullptr), 0u);
}

inline std::array<BYTE, 16> readPacket(hx::Device& d)
{
    std::array<BYTE, 16> packet {};
    // The length has to be in the packet before the call.
    packet[0] = 16;
    ULONG len = 16;
    EXPECT_EQ(d.ioctl(IOCTL_POINTINGDEVICE, PNT_READPACKET, nullptr, 0, nullptr, packet.data(), 16, &len), 0u);
    EXPECT_EQ(len, 16u);
    return packet;
}

// The motion fields, sign-extended.
inline int packetDx(const std::array<BYTE, 16>& p)
{
    // The bytes 0xFE 0xFF join to 0xFFFE, which the cast to 16 bits turns into -2; without it the
    // result would be 65534.
    return static_cast<std::int16_t>(p[10] | (p[11] << 8));
}
inline int packetDy(const std::array<BYTE, 16>& p)
{
    return static_cast<std::int16_t>(p[8] | (p[9] << 8));
}

} // namespace mouse_calls
