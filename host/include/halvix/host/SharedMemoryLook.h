// A look at a named shared memory (DosGetSharedProgramMem) from a process
// that is not one of its users: how a status report reads a program's
// shared block without joining it. A joined block lives on while the looker
// runs, so a program started meanwhile would find the old contents instead
// of a fresh block.
#pragma once

#include <cstddef>
#include <string>

namespace hx {

// Copies the first size bytes of the shared memory called name into out;
// false when no process uses it (or it cannot be read).
bool lookAtSharedProgramMem(const std::string& name, void* out, std::size_t size);

} // namespace hx
