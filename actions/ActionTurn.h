// The action side of one server turn: the scroll-command window, the action
// window that "Func" selects with the thread priority for it, and the
// message loop that runs until the device's reader ends the turn.
#pragma once

class SecondMouse;

class ActionTurn {
public:
    explicit ActionTurn(SecondMouse& device);

    void run();

private:
    template <typename Action>
    void runAction(class ScrollCmdWindow& scrollCmd, unsigned long priorityClass, long delta);

    SecondMouse& m_device;
};
