// DosGetSharedProgramMem: a file of run/shm/ per name, mapped shared. Every
// process that uses it keeps a shared flock on it for its lifetime; the
// first opener that finds nobody else (however the others ended) clears it.
#include <halvix/kernel.h>

#include "RuntimeFile.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct Mapping {
    void* memory = nullptr;
    ULONG size = 0;
};

class SharedMemories {
public:
    static SharedMemories& instance()
    {
        static SharedMemories* memories = new SharedMemories;
        return *memories;
    }

    APIRET get(const std::string& name, ULONG size, PVOID* memory)
    {
        std::string fileName = hx::RuntimeFile::fileNameFor(name);
        std::lock_guard lock(m_mutex);
        if (auto it = m_mappings.find(fileName); it != m_mappings.end()) {
            if (it->second.size != size)
                return ERROR_INVALID_PARAMETER;
            *memory = it->second.memory;
            return NO_ERROR;
        }
        hx::RuntimeFile file;
        bool alone = false;
        APIRET rc = file.open(
            hx::Prefix::current().runtimeSubdir("shm"), fileName, hx::RuntimeFile::Open::CreateOrJoin, &alone);
        if (rc != NO_ERROR)
            return rc;
        if (alone) {
            // Nobody else uses it: whatever is there is left from processes
            // that have ended. Start from zeros.
            if (::ftruncate(file.fd(), 0) != 0 || ::ftruncate(file.fd(), size) != 0)
                return ERROR_NOT_ENOUGH_MEMORY;
        }
        struct stat st { };
        if (::fstat(file.fd(), &st) != 0 || st.st_size != static_cast<off_t>(size))
            return ERROR_INVALID_PARAMETER;
        void* p = file.mapShared(size, &rc);
        if (p == MAP_FAILED)
            return rc;
        // The descriptor holds our share of the lock until the process ends.
        file.release();
        m_mappings[fileName] = { p, size };
        *memory = p;
        if (hx::traceEnabled())
            hx::trace("shared-memory", "%s %u %s", name.c_str(), size, alone ? "new" : "joined");
        return NO_ERROR;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, Mapping> m_mappings;
};

} // namespace

APIRET DosGetSharedProgramMem(PCSZ name, ULONG size, PVOID* ppMem)
{
    if (!name || !*name || !ppMem || size == 0)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    return SharedMemories::instance().get(name, size, ppMem);
}
