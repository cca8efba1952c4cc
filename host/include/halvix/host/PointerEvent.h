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

#include <optional>
#include <string>
#include <vector>

namespace hx {

struct PointerEvent {
    enum class Kind { Move, Press, Release, Click, Chord, Scroll, Wait };
    Kind kind = Kind::Move;
    int a = 0; // dx, button number, scroll command (1 up, 2 down, 3 left, 4 right), or ms
    int b = 0; // dy
};

// Parses a sequence of event words ("move 3 4 click 1"); nullopt with a
// message in *error when a word is unknown or an argument is missing or bad.
// "wait" is accepted only when allowWait is set.
std::optional<std::vector<PointerEvent>> parsePointerWords(
    const std::vector<std::string>& words, bool allowWait, std::string* error);

// Parses a script file's text; the error names the line.
std::optional<std::vector<PointerEvent>> parsePointerScript(const std::string& text, std::string* error);

} // namespace hx
