// The reader thread side of SecondMouse: the driver reader loop, the event
// delivery and the end of the reader.
#include "input/ControlWindowHandle.h"
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"

#include "settings/BesideSettings.h"
#include "settings/Settings.h"

#include <algorithm>

namespace {

ULONG scrollCode(BYTE command)
{
    switch (command) {
    case DRIVER_SCROLL_UP:
        return SCROLLCMD_UP;
    case DRIVER_SCROLL_DOWN:
        return SCROLLCMD_DOWN;
    case DRIVER_SCROLL_LEFT:
        return SCROLLCMD_LEFT;
    case DRIVER_SCROLL_RIGHT:
        return SCROLLCMD_RIGHT;
    default:
        return 0;
    }
}

MPARAM twoShorts(std::int32_t lo, std::int32_t hi)
{
    return static_cast<MPARAM>(
        (static_cast<std::uint32_t>(lo) & 0xFFFF) | ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}

} // namespace

void SecondMouse::SerialReaderThread(ULONG)
{
    secondMouse->Track();
    secondMouse->ReaderFinished();
}

void SecondMouse::DriverReaderThread(ULONG)
{
    secondMouse->PollDriver();
    secondMouse->ReaderFinished();
}

void SecondMouse::PollSleep(ULONG ms)
{
    DosSleep(ms);
}

void SecondMouse::PostScrollCommand(BYTE command)
{
    Delivery delivery(deliveries);
    LiteWindow* window = scrollWindow.load();
    ULONG code = scrollCode(command);
    if (window && code)
        PostTo(window, UM_DEVICE_BUTTON, code, 0);
}

// One poll up to the Perform that it may end with; false ends the loop.
bool SecondMouse::PollOnce(ReaderPace& pace, BYTE& prevButtons, std::uint32_t& prevState)
{
    for (;;) {
        ReadPacket();
        if (packet.scroll != DRIVER_SCROLL_NONE) {
            PostScrollCommand(packet.scroll);
            pace.scrollRead();
        }
        dx = packet.horizontal;
        dy = packet.vertical;
        state = dx != 0 || dy != 0 ? STATE_MOTION : 0;
        BYTE buttons = packet.buttons;
        constexpr BYTE Both = DRIVER_BUTTON_1 | DRIVER_BUTTON_2;
        if ((buttons & Both) == Both && (prevButtons & Both) != Both)
            state |= STATE_CHORD;
        else if ((buttons & DRIVER_BUTTON_1) && !(prevButtons & DRIVER_BUTTON_1))
            state |= STATE_BUTTON1_CLICK;
        else if ((buttons & DRIVER_BUTTON_2) && !(prevButtons & DRIVER_BUTTON_2))
            state |= STATE_BUTTON2_CLICK;
        prevButtons = buttons;
        if (!(state & STATE_MOTION) && (prevState & STATE_MOTION)) {
            // One event with zero deltas marks the end of a motion.
            prevState = state;
            state |= STATE_MOTION;
        } else {
            prevState = state;
        }
        if (state != 0) {
            if (pace.eventRead()) {
                // The first motion after the slow pace is dropped; its
                // button bits stay.
                state &= ~STATE_MOTION;
                prevState = state;
                dx = dy = 0;
            }
            break;
        }
        if (!pace.readsAgain())
            break;
        // Each read of the idle run may wait for news in the driver, so the
        // run can outlast the second a stopping server gives its reader:
        // a stop goes on to Perform at once, which takes the request.
        if (g_settings.stopReaderRequested())
            break;
        pace.quietRead();
    }
    return Perform() != 0;
}

// After a poll's sleep; false ends the loop.
bool SecondMouse::WatchSemaphore(HEV hev)
{
    if (hev == 0)
        return true;
    ULONG posts = 0;
    if (DosQueryEventSem(hev, &posts) != 0) {
        HWND control = g_controlWindow.load(std::memory_order_relaxed);
        if (control != 0) {
            WinPostMsg(control, WM_STOPSERVER, 0, 0);
            DosBeep(100, 400);
            DosBeep(200, 300);
            DosBeep(300, 200);
            DosBeep(400, 100);
        }
        return true;
    }
    if (posts == 0)
        return true;
    g_settings.load();
    BesideSettings::load();
    ApplySettings(true);
    DosResetEventSem(hev, &posts);
    return false;
}

void SecondMouse::PollDriver()
{
    HEV hev = 0;
    if (DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &hev) == 0)
        RegisterEventSem(hev);
    else
        hev = 0;
    ReaderPace pace;
    BYTE prevButtons = 0;
    std::uint32_t prevState = 0;
    for (;;) {
        if (!PollOnce(pace, prevButtons, prevState))
            break;
        PollSleep(pace.sleepMs());
        if (!WatchSemaphore(hev))
            break;
    }
    DosCloseEventSem(hev);
}

int SecondMouse::Perform()
{
    if (g_settings.takeStopReader())
        return 0;
    if (state & STATE_CHORD)
        return 0;
    if (state & STATE_MOTION) {
        std::int32_t px = ptrX + dx;
        std::int32_t py = ptrY - dy;
        ptrX = std::min<std::int32_t>(maxX, std::max<std::int32_t>(minX, px));
        ptrY = std::min<std::int32_t>(maxY, std::max<std::int32_t>(minY, py));
    }
    Delivery delivery(deliveries);
    LiteWindow* window = actionWindow.load();
    if (window)
        DeliverEvent(window);
    return 1;
}

void SecondMouse::DeliverEvent(LiteWindow* window)
{
    if (state & STATE_MOTION)
        PostTo(window, UM_DEVICE_MOTION, twoShorts(dx, -dy), twoShorts(ptrX, ptrY));
    ULONG button = (state & STATE_BUTTON1_CLICK) ? WM_BUTTON1CLICK
        : (state & STATE_BUTTON2_CLICK)          ? WM_BUTTON2CLICK
        : (state & STATE_BUTTON1_DBLCLK)         ? WM_BUTTON1DBLCLK
        : (state & STATE_BUTTON2_DBLCLK)         ? WM_BUTTON2DBLCLK
                                                 : 0;
    if (button)
        PostTo(window, UM_DEVICE_BUTTON, button, 0);
}
