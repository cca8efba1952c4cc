/*
 * Turns simulated pointer moves, button presses and keys into the messages a window would get from
 * real input. Pointer and button calls first find a target window and the point in its
 * coordinates, then update the per-button state under m_lock, and post after releasing it. A press
 * records what the matching release needs to tell a click, and the release records what the next
 * press needs to tell a double click, so the two must come in pairs. Keys go to the window focus()
 * finds.
 */
#include <halvix/host/DesktopInput.h>

#include "WindowSystem.h"

#include <halvix/host/ForeignWindow.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace hx {

namespace {

MPARAM positionParam(POINTL p)
{
    // Each coordinate is cut to 16 bits: -3 travels as 0xFFFD, so a receiver has to read the
    // halves as signed.
    return MPFROM2SHORT(USHORT(p.x), USHORT(p.y));
}

} // namespace

DesktopInput& DesktopInput::instance()
{
    // Never deleted, so threads still running at process exit can go on using it.
    static DesktopInput* desktop = new DesktopInput;
    return *desktop;
}

void DesktopInput::setClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
}

DesktopInput::Clock::time_point DesktopInput::now()
{
    // Reads m_clock without locking; pressButton calls it with m_lock already held, and taking the
    // lock here again would deadlock.
    return m_clock ? m_clock() : Clock::now();
}

HWND DesktopInput::windowUnderPointer(POINTL* local)
{
    POINTL p = displaySide().pointerPosition();
    HWND hwnd = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
    if (hwnd == 0 || hwnd == HWND_DESKTOP)
        return 0;
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &p, 1);
    *local = p;
    return hwnd;
}

void DesktopInput::postButton(HWND hwnd, ULONG msg, POINTL local, MPARAM mp2)
{
    win::WindowSystem::instance().post(hwnd, msg, positionParam(local), mp2, true);
}

void DesktopInput::movePointer(LONG x, LONG y)
{
    SIZEL screen = displaySide().screenSize();
    // On a screen 1024 wide, 2000 becomes 1023 and -5 becomes 0. The inner max keeps the upper
    // bound from falling below the lower one when the size is 0, which std::clamp does not allow.
    x = std::clamp(x, LONG(0), std::max(LONG(0), screen.cx - 1));
    y = std::clamp(y, LONG(0), std::max(LONG(0), screen.cy - 1));
    displaySide().setPointerPosition(POINTL { x, y });
    POINTL local;
    if (HWND hwnd = windowUnderPointer(&local))
        postButton(hwnd, WM_MOUSEMOVE, local);
}

HWND DesktopInput::buttonTarget(HWND on, POINTL* local)
{
    if (!on)
        return windowUnderPointer(local);
    // A given window gets the button wherever the pointer is, with no hit test, so the local point
    // may lie outside it. A failed mapping counts as no target.
    POINTL p = displaySide().pointerPosition();
    if (!WinMapWindowPoints(HWND_DESKTOP, on, &p, 1))
        return 0;
    *local = p;
    return on;
}

void DesktopInput::pressButton(int button, HWND on)
{
    if (button != 1 && button != 2)
        return;
    POINTL local {};
    HWND hwnd = buttonTarget(on, &local);
    bool chord, doubleClick;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ButtonState& b = m_buttons[button - 1];
        // The index picks the opposite button: 2 - 1 = 1 for button 1, 2 - 2 = 0 for button 2.
        ButtonState& other = m_buttons[2 - button];
        Clock::time_point t = now();
        auto window = std::chrono::milliseconds(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME));
        // Needs a completed click on the same window, and the time is measured from press to
        // press; a gap equal to the limit still counts.
        doubleClick = b.havePress && b.lastClickOn == hwnd && t - b.lastPress <= window;
        chord = other.down;
        b.down = true;
        b.pressedOn = hwnd;
        // A double click ends the pair: a third press starts a new one.
        b.havePress = !doubleClick;
        b.lastPress = t;
        b.lastClickOn = doubleClick ? 0 : b.lastClickOn;
    }
    // The state above is recorded even with no target, so buttonsHeld() is right and the later
    // release is accepted.
    if (!hwnd)
        return;
    ULONG down = button == 1 ? WM_BUTTON1DOWN : WM_BUTTON2DOWN;
    ULONG dbl = button == 1 ? WM_BUTTON1DBLCLK : WM_BUTTON2DBLCLK;
    postButton(hwnd, doubleClick ? dbl : down, local);
    if (doubleClick && button == 1)
        win::WindowSystem::instance().post(hwnd, WM_OPEN, 0, positionParam(local), true);
    if (chord)
        postButton(hwnd, WM_CHORD, local);
}

void DesktopInput::releaseButton(int button, HWND on)
{
    if (button != 1 && button != 2)
        return;
    POINTL local {};
    HWND hwnd = buttonTarget(on, &local);
    bool click;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ButtonState& b = m_buttons[button - 1];
        // A release without a press posts nothing.
        if (!b.down)
            return;
        b.down = false;
        // After a double click havePress is false, so its release posts the button-up message
        // alone. Releasing over another window is no click either, and clearing lastClickOn keeps
        // the next press from pairing with it.
        click = hwnd != 0 && b.pressedOn == hwnd && b.havePress;
        b.lastClickOn = click ? hwnd : 0;
    }
    if (!hwnd)
        return;
    postButton(hwnd, button == 1 ? WM_BUTTON1UP : WM_BUTTON2UP, local);
    if (!click)
        return;
    postButton(hwnd, button == 1 ? WM_BUTTON1CLICK : WM_BUTTON2CLICK, local);
    postButton(hwnd, button == 1 ? WM_SINGLESELECT : WM_CONTEXTMENU, local);
}

ULONG DesktopInput::buttonsHeld()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Button 1 is bit 0 and button 2 is bit 1, so both held give 3.
    return (m_buttons[0].down ? 1u : 0u) | (m_buttons[1].down ? 2u : 0u);
}

// Two calls for button 1 on one window within the double-click time post down, up, click, select,
// then double click, open and up.
void DesktopInput::click(int button)
{
    pressButton(button);
    releaseButton(button);
}

void DesktopInput::setFocus(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_focus = hwnd;
}

HWND DesktopInput::focus()
{
    HWND explicitFocus;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        explicitFocus = m_focus;
    }
    // The window may have been destroyed since setFocus, so it is checked at each use; otherwise
    // the first visible, enabled top-level window in enumeration order stands in.
    if (explicitFocus && WinIsWindow(0, explicitFocus))
        return explicitFocus;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    HWND found = 0;
    while (HWND h = WinGetNextWindow(e)) {
        if (WinIsWindowVisible(h) && !(WinQueryWindowULong(h, QWL_STYLE) & WS_DISABLED)) {
            found = h;
            break;
        }
    }
    WinEndEnumWindows(e);
    if (!found)
        return 0;
    // A frame passes the keys to its client, when it has one.
    HWND client = WinWindowFromID(found, FID_CLIENT);
    return client ? client : found;
}

bool DesktopInput::sendKey(USHORT vk, USHORT ch, bool up)
{
    HWND target = focus();
    if (!target || isForeignWindow(target))
        return false;
    // The flags tell which halves of mp2 count: with vk 0 and ch 'a', only KC_CHAR is set, plus
    // KC_KEYUP on release.
    USHORT flags = USHORT((vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0) | (up ? KC_KEYUP : 0));
    MPARAM mp1 = MPFROM2SHORT(flags, 1);
    win::WindowSystem::instance().post(target, WM_CHAR, mp1, MPFROM2SHORT(ch, vk), true);
    return true;
}

bool DesktopInput::keyDown(USHORT vk, USHORT ch)
{
    return sendKey(vk, ch, false);
}
bool DesktopInput::keyUp(USHORT vk, USHORT ch)
{
    return sendKey(vk, ch, true);
}

bool DesktopInput::typeKey(USHORT vk, USHORT ch)
{
    // No release is sent when the press found no target; each half looks up the focus anew.
    return keyDown(vk, ch) && keyUp(vk, ch);
}

} // namespace hx
