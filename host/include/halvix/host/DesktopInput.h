// The ordinary pointer's and keyboard's input to the host's windows, on
// every display. The display side itself (screen, pointer position, other
// clients' windows) is DisplaySide.h.
//
// DesktopInput turns pointer motion, button presses and keys into the
// messages a window system produces (hit testing, button messages of the
// window under the pointer, WM_MOUSEMOVE, WM_CHAR to the focus window): the
// embedded desktop's user (tests, the sample applications, the second
// device in ordinary-mouse mode, control channels) drives it directly, and
// a real display's side feeds it the presses its own windows receive.
#pragma once

#include <halvix/host/DisplaySide.h>
#include <halvix/window.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hx {

class DesktopInput {
public:
    using Clock = std::chrono::steady_clock;

    static DesktopInput& instance();

    // Moves the ordinary pointer (clamped to the screen) and posts
    // WM_MOUSEMOVE to the window under it.
    void movePointer(LONG x, LONG y);
    // Buttons 1 and 2. A press posts WM_BUTTONnDOWN; a release posts
    // WM_BUTTONnUP and, when press and release hit the same window,
    // WM_BUTTONnCLICK; a second press within the double-click time on the
    // same window posts WM_BUTTONnDBLCLK instead of the down message.
    // Both buttons down together post WM_CHORD. A button 1 click also posts
    // WM_SINGLESELECT, a button 1 double click WM_OPEN (position in mp2),
    // a button 2 click WM_CONTEXTMENU.
    // `on`: the window the display says the press or release is for (one
    // of ours shown on a real screen), instead of the one a hit test finds
    // under the pointer.
    void pressButton(int button, HWND on = 0);
    void releaseButton(int button, HWND on = 0);
    void click(int button);
    // The buttons held now: bit 0 button 1, bit 1 button 2.
    ULONG buttonsHeld();
    // A key: WM_CHAR down, then up (KC_KEYUP) to the focus window.
    // vk 0 means a character key. False, and nothing sent, when the focus
    // is no window or another client's: that client reads the display's
    // own keyboard, not the host's messages.
    bool typeKey(USHORT vk, USHORT ch = 0);
    bool keyDown(USHORT vk, USHORT ch = 0);
    bool keyUp(USHORT vk, USHORT ch = 0);

    // The keyboard focus: an explicitly set window while it exists, else
    // the deepest window at the centre of the topmost visible, enabled
    // top-level window.
    void setFocus(HWND hwnd);
    HWND focus();

    // The clock that decides double clicks (tests inject their own).
    void setClock(std::function<Clock::time_point()> clock);

private:
    DesktopInput() = default;
    struct ButtonState {
        bool down = false;
        HWND pressedOn = 0;
        HWND lastClickOn = 0;
        Clock::time_point lastPress {};
        bool havePress = false;
    };
    HWND windowUnderPointer(POINTL* local);
    HWND buttonTarget(HWND on, POINTL* local);
    void postButton(HWND hwnd, ULONG msg, POINTL local, MPARAM mp2 = 0);
    bool sendKey(USHORT vk, USHORT ch, bool up);
    Clock::time_point now();

    std::mutex m_lock;
    ButtonState m_buttons[2];
    HWND m_focus = 0;
    std::function<Clock::time_point()> m_clock;
};

// Input for the desktop of another process of the prefix, the way a user at
// that desktop would give it: how the halvix command (and the scripts and
// tests built on it) drives a running program's ordinary pointer and
// keyboard from outside.
enum class RemoteInput : std::uint32_t {
    MovePointer = 1, // a = x, b = y
    Press, // a = button
    Release, // a = button
    Click, // a = button
    TypeKey, // a = virtual key, b = character
    Focus, // a = window handle
    QueryPointer, // answers the position
};

// Sends one input to the process that owns window-handle slot `slot`;
// false when no such process answered. QueryPointer fills *x and *y.
bool sendRemoteInput(
    std::uint8_t slot, RemoteInput kind, std::int64_t a = 0, std::int64_t b = 0, LONG* x = nullptr, LONG* y = nullptr);
// The visible top-level windows of the desktop of the process in `slot`,
// topmost first, one line each: "window 0xHWND CLASS X Y CX CY", followed
// by " foreign" for another client's window (the X11 display side's).
bool queryRemoteDesktopWindows(std::uint8_t slot, std::string& text);
// The deepest visible window at a screen point of the desktop of the
// process in `slot` (the one a click there reaches), with its class, and
// its top-level window (the child of the desktop it lies in; the window
// itself when it is one) with that one's class; hwnd 0 when only the
// desktop is there. False when no such process answered.
struct RemoteWindowAt {
    HWND hwnd = 0;
    std::string className;
    HWND topLevel = 0;
    std::string topLevelClass;
};
bool queryRemoteWindowAt(std::uint8_t slot, POINTL point, RemoteWindowAt& at);
// The slots of the live processes of the prefix that listen for it.
std::vector<std::uint8_t> liveDesktopSlots();
// The process id of the process of the prefix that owns a window (this
// one or another); 0 when no live process has it.
PID windowProcess(HWND hwnd);

// WinIsWindow and WinPostMsg with an owner that does not answer told apart
// from a missing one: Has (it is a window; the post was taken), HasNot (no
// live process has it), or Silent when the window's process still listens
// for it but gave no answer within the time limit (5 s): stopped or hung,
// so running, not gone. *pid is the owner's process id when known.
enum class WindowOwner { Has, HasNot, Silent };
WindowOwner askIsWindow(HWND hwnd, PID* pid);
WindowOwner askPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, PID* pid);

} // namespace hx
