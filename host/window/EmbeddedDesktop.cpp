/*
 * Plays the user's part on the desktop: pointer moves, button presses and keys become messages
 * posted to windows. The pointer's position lives in the current display side, so button calls act
 * wherever the last move left it. Mouse messages go to the window under the pointer, keys to the
 * focus window. The button history, the chosen focus and the replaceable clock are shared under
 * m_lock, which is released before messages are posted.
 */
#include <halvix/host/EmbeddedDesktop.h>

#include "WindowSystem.h"

#include <halvix/host/Prefix.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace hx {

namespace {

// The screen is one surface of width × height pixels: a size the user
// wrote that is not positive, or so large that the surface cannot be made,
// gives the default instead.
constexpr long MaxScreenSide = 8192;

// A side outside 1 to 8192 is reported and replaced: a ScreenWidth of 9000 gives 1024, while 8192
// itself is accepted.
LONG screenSide(const Prefix& prefix, const char* key, long defaultValue)
{
    long side = prefix.settingInt("System", key, defaultValue);
    if (side >= 1 && side <= MaxScreenSide)
        return LONG(side);
    prefix.warnBadValue("System", key, std::to_string(side), std::to_string(defaultValue));
    return LONG(defaultValue);
}

class EmbeddedDisplay final : public DisplaySide {
public:
    SIZEL screenSize() const override
    {
        const Prefix& prefix = Prefix::current();
        return SIZEL { screenSide(prefix, "ScreenWidth", 1024), screenSide(prefix, "ScreenHeight", 768) };
    }
    POINTL pointerPosition() const override
    {
        return POINTL { m_x.load(std::memory_order_relaxed), m_y.load(std::memory_order_relaxed) };
    }
    void setPointerPosition(POINTL p) override
    {
        m_x.store(p.x, std::memory_order_relaxed);
        m_y.store(p.y, std::memory_order_relaxed);
    }

private:
    std::atomic<LONG> m_x { 0 };
    std::atomic<LONG> m_y { 0 };
};

// Display sides stay alive once made, so that a reference handed out before
// a replacement stays good.
class DisplaySides {
public:
    static DisplaySides& instance()
    {
        static DisplaySides* sides = new DisplaySides;
        return *sides;
    }
    // The acquire load pairs with the release stores in replace, so the object behind a newly seen
    // pointer is fully built.
    DisplaySide& current() { return *m_current.load(std::memory_order_acquire); }
    void replace(std::unique_ptr<DisplaySide> side)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Null returns to the embedded display, which m_all keeps alive from the start.
        if (!side) {
            m_current.store(m_embedded, std::memory_order_release);
            return;
        }
        m_current.store(side.get(), std::memory_order_release);
        m_all.push_back(std::move(side));
    }

private:
    DisplaySides()
    {
        auto embedded = std::make_unique<EmbeddedDisplay>();
        m_embedded = embedded.get();
        m_current.store(m_embedded);
        m_all.push_back(std::move(embedded));
    }
    std::mutex m_lock;
    std::vector<std::unique_ptr<DisplaySide>> m_all;
    DisplaySide* m_embedded = nullptr;
    std::atomic<DisplaySide*> m_current { nullptr };
};

// Packs x into the low and y into the high 16 bits. A negative coordinate survives if read back as
// signed: -5 travels as 0xFFFB.
MPARAM positionParam(POINTL p)
{
    return MPFROM2SHORT(USHORT(p.x), USHORT(p.y));
}

} // namespace

DisplaySide& displaySide()
{
    return DisplaySides::instance().current();
}

void setDisplaySide(std::unique_ptr<DisplaySide> side)
{
    DisplaySides::instance().replace(std::move(side));
}

EmbeddedDesktop& EmbeddedDesktop::instance()
{
    static EmbeddedDesktop* desktop = new EmbeddedDesktop;
    return *desktop;
}

// An empty function brings back the real clock.
void EmbeddedDesktop::setClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
}

// Reads m_clock without locking, so the caller holds m_lock, as pressButton does.
EmbeddedDesktop::Clock::time_point EmbeddedDesktop::now()
{
    return m_clock ? m_clock() : Clock::now();
}

// Returns 0 over the bare desktop and then leaves *local unwritten; otherwise *local is the
// pointer in the window's own coordinates.
HWND EmbeddedDesktop::windowUnderPointer(POINTL* local)
{
    POINTL p = displaySide().pointerPosition();
    HWND hwnd = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
    if (hwnd == 0 || hwnd == HWND_DESKTOP)
        return 0;
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &p, 1);
    *local = p;
    return hwnd;
}

void EmbeddedDesktop::postButton(HWND hwnd, ULONG msg, POINTL local, MPARAM mp2)
{
    win::WindowSystem::instance().post(hwnd, msg, positionParam(local), mp2, true);
}

void EmbeddedDesktop::movePointer(LONG x, LONG y)
{
    SIZEL screen = displaySide().screenSize();
    // On a screen 1024 wide, x = 2000 becomes 1023. The inner max keeps the upper bound from
    // falling below 0, which std::clamp requires.
    x = std::clamp(x, LONG(0), std::max(LONG(0), screen.cx - 1));
    y = std::clamp(y, LONG(0), std::max(LONG(0), screen.cy - 1));
    displaySide().setPointerPosition(POINTL { x, y });
    POINTL local;
    if (HWND hwnd = windowUnderPointer(&local))
        postButton(hwnd, WM_MOUSEMOVE, local);
}

// A double click needs an earlier full click on the same window, with the two presses no further
// apart than SV_DBLCLKTIME. The first press sets havePress, its release sets lastClickOn, and the
// second press finds both and clears them.
void EmbeddedDesktop::pressButton(int button)
{
    if (button != 1 && button != 2)
        return;
    POINTL local {};
    HWND hwnd = windowUnderPointer(&local);
    bool chord, doubleClick;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ButtonState& b = m_buttons[button - 1];
        // The opposite slot: button 1 gives index 1, button 2 gives index 0.
        ButtonState& other = m_buttons[2 - button];
        Clock::time_point t = now();
        auto window = std::chrono::milliseconds(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME));
        doubleClick = b.havePress && b.lastClickOn == hwnd && t - b.lastPress <= window;
        chord = other.down;
        b.down = true;
        b.pressedOn = hwnd;
        // A double click ends the pair: a third press starts a new one.
        b.havePress = !doubleClick;
        b.lastPress = t;
        b.lastClickOn = doubleClick ? 0 : b.lastClickOn;
    }
    // Checked only after the state is recorded, so that a press over the bare desktop still counts
    // for a chord and for its release.
    if (!hwnd)
        return;
    ULONG down = button == 1 ? WM_BUTTON1DOWN : WM_BUTTON2DOWN;
    ULONG dbl = button == 1 ? WM_BUTTON1DBLCLK : WM_BUTTON2DBLCLK;
    postButton(hwnd, doubleClick ? dbl : down, local);
    // WM_OPEN carries the point in its second parameter, unlike the button messages, and follows
    // the double click.
    if (doubleClick && button == 1)
        win::WindowSystem::instance().post(hwnd, WM_OPEN, 0, positionParam(local), true);
    // Only the later of two held buttons finds the other one down, so a chord is posted once.
    if (chord)
        postButton(hwnd, WM_CHORD, local);
}

// The release goes to the window now under the pointer, even if the press was on another. A
// release without a press is ignored.
void EmbeddedDesktop::releaseButton(int button)
{
    if (button != 1 && button != 2)
        return;
    POINTL local {};
    HWND hwnd = windowUnderPointer(&local);
    bool click;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ButtonState& b = m_buttons[button - 1];
        if (!b.down)
            return;
        b.down = false;
        // The second press of a double click cleared havePress, so its release posts the up
        // message but no click.
        click = hwnd != 0 && b.pressedOn == hwnd && b.havePress;
        // Dragging off to another window clears this, so the next press cannot complete a double
        // click.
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

void EmbeddedDesktop::click(int button)
{
    pressButton(button);
    releaseButton(button);
}

void EmbeddedDesktop::setFocus(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_focus = hwnd;
}

// Falls back to the first visible, enabled top-level window when no focus was set or the chosen
// window is gone.
HWND EmbeddedDesktop::focus()
{
    HWND explicitFocus;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied out so that the window calls below run without m_lock.
        explicitFocus = m_focus;
    }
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
    // Reached whether or not a window was found, so the enumeration handle is released either way.
    WinEndEnumWindows(e);
    if (!found)
        return 0;
    // A frame's client takes the keys; a window without one gets them itself.
    HWND client = WinWindowFromID(found, FID_CLIENT);
    return client ? client : found;
}

void EmbeddedDesktop::sendKey(USHORT vk, USHORT ch, bool up)
{
    HWND target = focus();
    if (!target)
        return;
    // A zero code means that part is absent: vk 0 with ch 'a' sets KC_CHAR alone, and a release
    // adds KC_KEYUP.
    USHORT flags = USHORT((vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0) | (up ? KC_KEYUP : 0));
    // The 1 is the repeat count, with a scan code of 0 above it.
    MPARAM mp1 = MPFROM2SHORT(flags, 1);
    win::WindowSystem::instance().post(target, WM_CHAR, mp1, MPFROM2SHORT(ch, vk), true);
}

void EmbeddedDesktop::keyDown(USHORT vk, USHORT ch)
{
    sendKey(vk, ch, false);
}
void EmbeddedDesktop::keyUp(USHORT vk, USHORT ch)
{
    sendKey(vk, ch, true);
}

// Each half looks up the focus anew, so a focus change in between sends the release to the new
// window.
void EmbeddedDesktop::typeKey(USHORT vk, USHORT ch)
{
    keyDown(vk, ch);
    keyUp(vk, ch);
}

} // namespace hx
