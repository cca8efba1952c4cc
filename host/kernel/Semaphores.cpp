// The semaphore calls: argument checks and the kill and critical-section
// gate; the semaphores themselves are MutexSems and EventSems.
#include <halvix/kernel.h>

#include "EventSems.h"
#include "MutexSems.h"
#include "ThreadRegistry.h"

#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

namespace {

// The calling thread's ordinal, which the mutex calls pass along as the creating, requesting or
// releasing thread.
ULONG self()
{
    return hx::ThreadRegistry::instance().self().ordinal;
}

} // namespace

APIRET DosCreateMutexSem(PCSZ name, HMTX* phmtx, ULONG, BOOL owned)
{
    if (!phmtx)
        return ERROR_INVALID_PARAMETER;
    // Mutexes are private to the process; a name cannot be honoured.
    if (name && *name)
        return ERROR_INVALID_NAME;
    hx::hostCallGate();
    return hx::MutexSems::instance().create(phmtx, owned != FALSE, self());
}

APIRET DosOpenMutexSem(PCSZ name, HMTX* phmtx)
{
    if (!phmtx)
        return ERROR_INVALID_PARAMETER;
    // DosCreateMutexSem refuses names, so a lookup by name has nothing to find. Null and empty
    // names both mean a lookup by handle.
    if (name && *name)
        return ERROR_SEM_NOT_FOUND;
    // The handle in *phmtx is input here, so the caller must set it before the call.
    return hx::MutexSems::instance().exists(*phmtx) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeout)
{
    hx::hostCallGate();
    return hx::MutexSems::instance().request(hmtx, timeout, self());
}

APIRET DosReleaseMutexSem(HMTX hmtx)
{
    hx::hostCallGate();
    return hx::MutexSems::instance().release(hmtx, self());
}

APIRET DosCloseMutexSem(HMTX hmtx)
{
    hx::hostCallGate();
    return hx::MutexSems::instance().close(hmtx);
}

APIRET DosCreateEventSem(PCSZ name, HEV* phev, ULONG, BOOL posted)
{
    if (!phev)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    APIRET rc = hx::EventSems::instance().create(name, phev, posted != FALSE);
    // Only a successful create is traced, since the line prints the new handle; the name test
    // keeps a null pointer away from %s.
    if (rc == NO_ERROR && name && hx::traceEnabled())
        hx::trace("sem-create", "%s 0x%08x", name, *phev);
    return rc;
}

APIRET DosOpenEventSem(PCSZ name, HEV* phev)
{
    if (!phev)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    APIRET rc = hx::EventSems::instance().open(name, phev);
    // Failures are traced too: this line prints the return code, not the handle.
    if (name && hx::traceEnabled())
        hx::trace("sem-open", "%s %u", name, rc);
    return rc;
}

APIRET DosPostEventSem(HEV hev)
{
    hx::hostCallGate();
    auto sem = hx::EventSems::instance().get(hev);
    return sem ? sem->post() : ERROR_INVALID_HANDLE;
}

APIRET DosResetEventSem(HEV hev, ULONG* postCount)
{
    // PrivateEvent and SharedEvent write the count through this pointer without testing it, even
    // when they return ERROR_ALREADY_RESET.
    if (!postCount)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    auto sem = hx::EventSems::instance().get(hev);
    return sem ? sem->reset(postCount) : ERROR_INVALID_HANDLE;
}

APIRET DosQueryEventSem(HEV hev, ULONG* postCount)
{
    if (!postCount)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    auto sem = hx::EventSems::instance().get(hev);
    // count() returns a bare number and cannot report an error, so an unknown handle is turned
    // away first and *postCount stays unwritten.
    if (!sem)
        return ERROR_INVALID_HANDLE;
    *postCount = sem->count();
    return NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG timeout)
{
    hx::hostCallGate();
    auto sem = hx::EventSems::instance().get(hev);
    return sem ? sem->wait(timeout) : ERROR_INVALID_HANDLE;
}

APIRET DosCloseEventSem(HEV hev)
{
    hx::hostCallGate();
    return hx::EventSems::instance().close(hev);
}
