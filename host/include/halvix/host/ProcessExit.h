// Work that the host must do however a process ends short of a signal that
// cannot be caught: a return from main, exit(), and DosExit of the process
// (which skips the static destructors). Host families use it to give back
// what they took from the system, such as a device taken from the desktop.
#pragma once

#include <functional>

namespace hx {

// Runs fn once when the process ends; the last registered runs first.
void atProcessExit(std::function<void()> fn);

// Runs the registered work now, once; the end of the process calls it.
void runProcessExitWork();

} // namespace hx
