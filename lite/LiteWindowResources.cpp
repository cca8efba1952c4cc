#include "lite/LiteWindowResources.h"

#include "lite/ErrorReport.h"

#include <halvix/errors.h>
#include <halvix/kernel.h>
#include <halvix/window.h>

#include <mutex>

namespace {

constexpr const char* kProcedure = "LiteWindowResources::getThreadResource";

struct ResourceList {
    LiteWindowResources* head = nullptr;
    HMTX mutex = 0;
    // Guards the making and closing of the mutex semaphore, which the
    // semaphore itself cannot: without it two first calls could each make
    // one, or a call could request a semaphore being closed. Recursive like
    // the semaphore, for a report made while the guard is held.
    std::recursive_mutex handleGuard;
};

ResourceList& resourceList()
{
    static ResourceList* list = new ResourceList;
    return *list;
}

ULONG currentThreadOrdinal()
{
    TIB* tib = nullptr;
    if (DosGetInfoBlocks(&tib, nullptr) != NO_ERROR || !tib || !tib->tib_ptib2)
        return 0;
    return tib->tib_ptib2->tib2_ultid;
}

} // namespace

LiteWindowResources::LiteWindowResources()
{
    hab = WinInitialize(0);
    if (hab == 0)
        reportWinError(true, "WinInitialize", "LiteWindowResources::LiteWindowResources", 0);
    hmq = WinCreateMsgQueue(hab, 0);
    if (hmq != 0)
        return;
    ULONG error = WinGetLastError(0);
    if ((error & 0xFFFF) != PMERR_MSG_QUEUE_ALREADY_EXISTS) {
        // The error was taken above; put it back for the report.
        reportError(errorCategoryText(ErrorLumenar), true, "WinCreateMsgQueue", static_cast<LONG>(error),
            "LiteWindowResources::LiteWindowResources", 0);
    }
    adoptExistingQueue();
}

void LiteWindowResources::adoptExistingQueue()
{
    // The record is cleared first, so a failed query leaves no handle and
    // the record is discarded.
    MQINFO info {};
    if (!WinQueryQueueInfo(HMQ_CURRENT, &info, sizeof info)) {
        hmq = 0;
        return;
    }
    hmq = info.hmq;
}

LiteWindowResources::~LiteWindowResources()
{
    if (hmq)
        WinDestroyMsgQueue(hmq);
    hmq = 0;
    if (hab)
        WinTerminate(hab);
    hab = 0;
}

// Set while this thread's record is being destroyed: the window procedures
// that its queue's end runs (WM_DESTROY) get no new record made from the
// dying queue, which would outlive it in the list.
namespace {
thread_local bool t_releasing = false;
}

LiteWindowResources* LiteWindowResources::getThreadResource(int mode)
{
    if (t_releasing)
        return nullptr;
    ResourceList& list = resourceList();
    std::lock_guard<std::recursive_mutex> guard(list.handleGuard);
    APIRET rc;
    const char* call;
    if (list.mutex == 0) {
        call = "DosCreateMutexSem";
        rc = DosCreateMutexSem(nullptr, &list.mutex, 0, TRUE);
    } else {
        call = "DosRequestMutexSem";
        rc = DosRequestMutexSem(list.mutex, SEM_INDEFINITE_WAIT);
    }
    if (rc != NO_ERROR)
        reportError(errorCategoryText(ErrorBaseOs), true, call, static_cast<LONG>(rc), kProcedure, mode);

    ULONG ordinal = currentThreadOrdinal();
    LiteWindowResources* prev = nullptr;
    LiteWindowResources* found = list.head;
    while (found && found->threadId != ordinal) {
        prev = found;
        found = found->next;
    }
    if (found && mode == GetOrCreateAgain)
        mode = GetOrCreate;
    LiteWindowResources* result = found;
    if (found && mode != GetOrCreate) {
        (prev ? prev->next : list.head) = found->next;
        t_releasing = true;
        delete found;
        t_releasing = false;
        result = nullptr;
    }
    if (!result && mode != Release) {
        auto* record = new LiteWindowResources;
        if (record->hab != 0 && record->hmq != 0) {
            record->threadId = ordinal;
            record->next = list.head;
            list.head = record;
            result = record;
        } else {
            delete record;
        }
    }
    DosReleaseMutexSem(list.mutex);
    if (!list.head) {
        DosCloseMutexSem(list.mutex);
        list.mutex = 0;
    }
    return result;
}

bool LiteWindowResources::threadInit(bool cancelShutdown)
{
    LiteWindowResources* record = getThreadResource(GetOrCreateAgain);
    if (record && cancelShutdown)
        WinCancelShutdown(record->hmq, TRUE);
    return record != nullptr;
}

void LiteWindowResources::threadTerm()
{
    getThreadResource(Release);
}

HAB LiteWindowResources::anchorBlock()
{
    LiteWindowResources* record = getThreadResource(GetOrCreate);
    return record ? record->hab : 0;
}

HMQ LiteWindowResources::messageQueue()
{
    LiteWindowResources* record = getThreadResource(GetOrCreate);
    return record ? record->hmq : 0;
}

HMTX LiteWindowResources::listMutex()
{
    ResourceList& list = resourceList();
    std::lock_guard<std::recursive_mutex> guard(list.handleGuard);
    return list.mutex;
}
