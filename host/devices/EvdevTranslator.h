// Turns raw Linux input events of a real pointing device into driver events:
// relative X and Y are motion, the left and right buttons are buttons 1 and
// 2, the wheels are scroll commands.
#pragma once

#include <halvix/types.h>

#include <linux/input.h>

namespace hx {

class MouseDriver;

class EvdevTranslator {
public:
    explicit EvdevTranslator(MouseDriver& driver)
        : m_driver(driver)
    {
    }
    void feed(const input_event& event, bool active, bool scrollOn);

private:
    // positive and negative: the DRIVER_SCROLL_* codes of either sign.
    void wheel(int value, BYTE positive, BYTE negative);
    MouseDriver& m_driver;
};

} // namespace hx
