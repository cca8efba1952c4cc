// The window-moving action with a device of its own, attached as a turn
// attaches it, and the device's events delivered as its reader thread
// delivers them.
#pragma once

#include "actions/MoverWindow.h"
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/MessageLoop.h"

#include <halvix/host/Beeps.h>

#include <gtest/gtest.h>

#include <memory>

class MoverRig {
public:
    MoverRig()
    {
        static const char* const argv[] = { "velmar", nullptr };
        device = std::make_unique<SecondMouse>(argv);
        secondMouse = device.get();
        mover = std::make_unique<MoverWindow>();
        device->AttachWindows(mover.get(), nullptr);
        flushMessages();
        hx::clearBeeps();
    }
    ~MoverRig()
    {
        device->AttachWindows(nullptr, nullptr);
        mover.reset();
        secondMouse = nullptr;
    }
    MoverRig(const MoverRig&) = delete;
    MoverRig& operator=(const MoverRig&) = delete;

    // A click of the device's button 1, wherever the ordinary pointer is.
    void click()
    {
        ASSERT_TRUE(WinPostMsg(mover->hwnd, UM_DEVICE_BUTTON, WM_BUTTON1CLICK, 0));
        flushMessages();
    }
    void moves(int dx, int dy)
    {
        device->dx = dx;
        device->dy = -dy; // the device counts downward
        device->state = STATE_MOTION;
        ASSERT_EQ(device->Perform(), 1);
        flushMessages();
    }

    std::unique_ptr<SecondMouse> device;
    std::unique_ptr<MoverWindow> mover;
};
