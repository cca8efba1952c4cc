// Work that the host must do however a process ends short of a signal that
// cannot be caught: a return from main, exit(), and DosExit of the process
// (which skips the static destructors). Host families use it to give back
// what they took from the system, such as a device taken from the desktop.
#pragma once

#include <functional>
#include <string>

namespace hx {

// Runs fn once when the process ends; the last registered runs first.
void atProcessExit(std::function<void()> fn);

// Removes the file (a socket, a lock file of the runtime directory) when
// the process ends; not in a child made by fork, which inherits the work
// but not the file.
void removeAtProcessExit(const std::string& path);

// Runs the registered work now, once; the end of the process calls it.
void runProcessExitWork();

} // namespace hx
