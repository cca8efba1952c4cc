// The event words of the emulated pointing devices, shared by
// "halvix mouse", "halvix serial" and the event scripts of both devices.
//
//   move DX DY        motion in device counts, DY positive downward
//   press N           button N (1 or 2) goes down
//   release N         button N goes up
//   click N           press N then release N
//   chord             both buttons down together, then both up
//   scroll up|down|left|right
//   wait MS           (scripts only) wait before the next event
//
// Words are case-insensitive; a script holds one event per line, blank
// lines and lines starting with '#' are skipped.
#pragma once

#include <halvix/mousedriver.h>

#include <optional>
#include <string>
#include <vector>

namespace hx {

// One event; each kind fills only its own fields, and an event is made
// only through the function of its kind, so that no source puts a button
// where a distance belongs.
struct PointerEvent {
    enum class Kind { Move, Press, Release, Click, Chord, Scroll, Wait };

    static PointerEvent motion(int right, int down);
    static PointerEvent press(int number) { return buttonEvent(Kind::Press, number); }
    static PointerEvent release(int number) { return buttonEvent(Kind::Release, number); }
    static PointerEvent click(int number) { return buttonEvent(Kind::Click, number); }
    static PointerEvent chord() { return PointerEvent(Kind::Chord); }
    // `code` is the packet's scroll byte (DRIVER_SCROLL_*), carried as
    // given: a driver passes on what it gets.
    static PointerEvent wheel(BYTE code);
    static PointerEvent pause(int milliseconds);

    Kind kind;
    int dx = 0; // Move: device counts, rightward positive
    int dy = 0; // Move: device counts, downward positive
    int button = 0; // Press, Release, Click: 1 or 2
    BYTE scroll = DRIVER_SCROLL_NONE; // Scroll
    int ms = 0; // Wait

private:
    explicit PointerEvent(Kind k)
        : kind(k)
    {
    }
    static PointerEvent buttonEvent(Kind k, int number);
};

// Parses a sequence of event words ("move 3 4 click 1"); nullopt with a
// message in *error when a word is unknown or an argument is missing or bad.
// "wait" is accepted only when allowWait is set.
std::optional<std::vector<PointerEvent>> parsePointerWords(
    const std::vector<std::string>& words, bool allowWait, std::string* error);

// Parses a script file's text; the error names the line.
std::optional<std::vector<PointerEvent>> parsePointerScript(const std::string& text, std::string* error);

} // namespace hx
