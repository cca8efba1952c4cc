#include "actions/ActionTurn.h"

#include "actions/DisplayShortfall.h"
#include "actions/MagWindow.h"
#include "actions/MoverWindow.h"
#include "actions/ScrollCmdWindow.h"
#include "actions/ScrollWindow.h"
#include "input/SecondMouse.h"
#include "lite/MessageLoop.h"
#include "settings/Settings.h"

#include <halvix/kernel.h>

#include <cstdio>

ActionTurn::ActionTurn(SecondMouse& device)
    : m_device(device)
{
}

void ActionTurn::run()
{
    DisplayShortfall::sayOnce(g_settings.func);
    ScrollCmdWindow scrollCmd;
    switch (g_settings.func) {
    case Settings::FuncNone:
    case Settings::FuncScroll:
        runAction<ScrollWindow>(scrollCmd, PRTYC_TIMECRITICAL, -1);
        break;
    case Settings::FuncMagnifier:
        runAction<MagWindow>(scrollCmd, PRTYC_REGULAR, +10);
        break;
    case Settings::FuncMoveWindows:
        runAction<MoverWindow>(scrollCmd, PRTYC_REGULAR, +10);
        break;
    default:
        DosSleep(1500);
        std::printf("Settings - Unknown Function\n");
        std::fflush(stdout);
        break;
    }
}

template <typename Action>
void ActionTurn::runAction(ScrollCmdWindow& scrollCmd, unsigned long priorityClass, long delta)
{
    // The device exists before the action window: the magnifier and the
    // mover write the device's pointer bounds when they are made.
    Action action;
    DosSetPriority(PRTYS_THREAD, static_cast<ULONG>(priorityClass), static_cast<LONG>(delta), 0);
    m_device.AttachWindows(&action, g_settings.useLMScroll != 0 ? &scrollCmd : nullptr);
    bool looped = m_device.ReaderRunning();
    if (looped)
        messageLoop();
    bool quitTaken = flushMessages() == WM_QUIT;
    m_device.AttachWindows(nullptr, nullptr);
    // A reader that had finished before the loop may still have been
    // posting its WM_QUIT when the queue was flushed; detaching waits for
    // that post, so this second flush takes it, and the next turn does not
    // meet it and end at once.
    if (!looped && !quitTaken)
        flushMessages();
}
