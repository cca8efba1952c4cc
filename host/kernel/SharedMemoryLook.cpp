/*
 * Reads a shared memory's first bytes from the file DosGetSharedProgramMem maps; an empty name or
 * zero size gives false.
 */
#include <halvix/host/SharedMemoryLook.h>

#include "RuntimeFile.h"

#include <halvix/host/Prefix.h>

namespace hx {

bool lookAtSharedProgramMem(const std::string& name, void* out, std::size_t size)
{
    if (name.empty() || size == 0)
        return false;
    return RuntimeFile::look(Prefix::current().runtimeSubdir("shm"), RuntimeFile::fileNameFor(name), out, size);
}

} // namespace hx
