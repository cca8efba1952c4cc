// DosCreateThread and the calls that act on threads of the process.
#include <halvix/kernel.h>

#include "CriticalSection.h"
#include "ThreadRegistry.h"

#include <halvix/host/ProcessExit.h>
#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Host calls run on the caller's stack here, where the real host ran them on
// its own: a thread gets at least this much on top of what it asks for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t HostStackReserve = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t HostStackReserve = 1024 * 1024;
#else
constexpr size_t HostStackReserve = 256 * 1024;
#endif
#else
constexpr size_t HostStackReserve = 256 * 1024;
#endif

struct StartBlock {
    std::shared_ptr<hx::ThreadRecord> record;
    PFNTHREAD function;
    ULONG param;
};

void* threadMain(void* arg)
{
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(arg));
    // The thread's record is its first thread-local object, so it goes last
    // at thread exit (also after a kill or DosExit): whoever waits for the
    // thread sees it end only once the thread's other host state is gone.
    hx::ThreadRegistry::instance().adopt(start->record);
    start->record->waitUntilResumed();
    hx::exitIfKilled();
    start->function(start->param);
    return nullptr;
}

size_t stackSizeFor(ULONG requested)
{
    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_t size = static_cast<size_t>(requested) + HostStackReserve;
    size = std::max<size_t>(size, PTHREAD_STACK_MIN);
    return (size + page - 1) / page * page;
}

} // namespace

APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, ULONG param, ULONG flags, ULONG stackSize)
{
    if (!ptid || !pfn)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    auto& registry = hx::ThreadRegistry::instance();
    auto record = registry.makeCreated();
    if (!record)
        return ERROR_TOO_MANY_HANDLES;
    if (flags & CREATE_SUSPENDED)
        record->markSuspended();
    auto* start = new StartBlock { record, pfn, param };

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, stackSizeFor(stackSize));
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, threadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        registry.discard(record->ordinal);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *ptid = record->ordinal;
    if (hx::traceEnabled())
        hx::trace("thread-create", "%u %u", record->ordinal, stackSize);
    return NO_ERROR;
}

APIRET DosResumeThread(TID tid)
{
    auto record = hx::ThreadRegistry::instance().find(tid);
    if (!record || !record->created)
        return ERROR_INVALID_THREADID;
    record->resume();
    return NO_ERROR;
}

APIRET DosWaitThread(TID* ptid, ULONG option)
{
    if (!ptid || (option != DCWW_WAIT && option != DCWW_NOWAIT))
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    return hx::ThreadRegistry::instance().wait(ptid, option == DCWW_NOWAIT);
}

APIRET DosKillThread(TID tid)
{
    hx::hostCallGate();
    auto record = hx::ThreadRegistry::instance().find(tid);
    // Only threads the host started can be ended: the main thread and
    // threads of the standard library have no host frame to unwind to.
    if (!record || !record->created || record->ended.load())
        return ERROR_INVALID_THREADID;
    if (hx::traceEnabled())
        hx::trace("thread-kill", "%u", tid);
    record->kill();
    hx::exitIfKilled();
    return NO_ERROR;
}

APIRET DosEnterCritSec()
{
    hx::hostCallGate();
    hx::CriticalSection::instance().enter(hx::ThreadRegistry::instance().self().ordinal);
    return NO_ERROR;
}

APIRET DosExitCritSec()
{
    bool held = hx::CriticalSection::instance().exit(hx::ThreadRegistry::instance().self().ordinal);
    return held ? NO_ERROR : ERROR_NOT_OWNER;
}

void DosExit(ULONG action, ULONG result)
{
    auto& self = hx::ThreadRegistry::instance().self();
    if (action == EXIT_THREAD && self.created)
        pthread_exit(nullptr);
    // EXIT_PROCESS, and the end of a thread the host did not start (the
    // main thread, as on the real host, ends the process). Static objects
    // are not destroyed: other threads may still be using them.
    hx::runProcessExitWork();
    if (hx::traceEnabled())
        hx::trace("exit", "%u", result);
    std::fflush(nullptr);
    std::_Exit(static_cast<int>(result));
}
