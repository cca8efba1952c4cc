// A serial mouse's accumulated position runs on for as long as the server
// does: past the end of its 32-bit range it wraps around, and the motion of
// the packet that crosses the wrap is still the motion the mouse made.
#include "FakeSerialDevice.h"
#include "input/DeviceMessages.h"
#include "input/SerialMouse.h"
#include "tests/host/devices/DevicePrefix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

class MotionRecorder : public SerialMouse {
public:
    using SerialMouse::SerialMouse;
    int Perform() override
    {
        if (state & STATE_MOTION) {
            motions.push_back(dx);
            motions.push_back(dy);
        }
        return 0;
    }
    std::vector<std::int32_t> motions;
};

using SerialMouseWrapTest = DevicePrefixTest;

TEST_F(SerialMouseWrapTest, PositionWrapsAndThePacketStillGivesItsMotion)
{
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    SerialMouse::resetClassState();
    useDevices("COM1=mouse");
    // h = +100 (X7 X6 = 01, X5..X0 = 0x24), v = -100 (Y7 Y6 = 10, Y5..Y0 = 0x1C).
    auto guard = FakeSerialDevice::install("COM1", "M", { "", "", "\x49\x24\x1C" });
    const char* const argv[] = { "velmar", "/C1", "/Q", nullptr };
    MotionRecorder mouse(argv);
    ASSERT_TRUE(mouse.DetectPort());
    mouse.x = top - 10;
    mouse.y = bottom + 5;
    mouse.UpdateState(); // the last position is now (top - 10, bottom + 5)

    mouse.Track();
    EXPECT_EQ(mouse.motions, (std::vector<std::int32_t> { 100, -100 }));
    EXPECT_EQ(mouse.x, bottom + 89);
    EXPECT_EQ(mouse.y, top - 94);
    SerialMouse::resetClassState();
}

} // namespace
