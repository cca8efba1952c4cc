// DosSetPriority: the class and level are kept per thread (the thread's
// information block shows them) and handed to the Linux scheduler as far as
// an unprivileged process may; lacking the privilege is not a failure.
#include <halvix/kernel.h>

#include "ThreadRegistry.h"

#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr LONG MaxLevel = 31;

int niceFor(ULONG priorityClass, LONG level)
{
    switch (priorityClass) {
    case PRTYC_IDLETIME:
        return 19 - level / 4;
    case PRTYC_REGULAR:
        // Level 0 is the ordinary nice value, so that an unprivileged thread
        // that goes back to it gets back where it started.
        return -(level * 5 / MaxLevel);
    case PRTYC_FOREGROUNDSERVER:
        return -5 - level / 8;
    case PRTYC_TIMECRITICAL:
        return -10 - level / 4;
    default:
        return 0;
    }
}

void applyToScheduler(const hx::ThreadRecord& record, ULONG priorityClass, LONG level)
{
    pid_t tid = record.linuxTid.load();
    if (tid == 0)
        return;
    // Real-time scheduling needs a privilege we rarely have; the nice value
    // is the fallback. Raising priority needs one too: failures are fine.
    if (priorityClass == PRTYC_TIMECRITICAL) {
        sched_param param {};
        param.sched_priority = 1 + level / 8;
        if (sched_setscheduler(tid, SCHED_RR, &param) == 0)
            return;
    } else {
        sched_param param {};
        sched_setscheduler(tid, SCHED_OTHER, &param);
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceFor(priorityClass, level));
}

void setOne(hx::ThreadRecord& record, ULONG priorityClass, LONG delta)
{
    ULONG now = record.priority.load();
    ULONG cls = priorityClass == PRTYC_NOCHANGE ? (now >> 8) : priorityClass;
    // A new class starts from level 0; the delta moves the level within it.
    LONG base = priorityClass == PRTYC_NOCHANGE ? static_cast<LONG>(now & 0xFF) : 0;
    LONG level = std::clamp<LONG>(base + delta, 0, MaxLevel);
    record.priority.store((cls << 8) | static_cast<ULONG>(level));
    applyToScheduler(record, cls, level);
    if (hx::traceEnabled())
        hx::trace("priority", "%u %u %d", record.ordinal, cls, level);
}

} // namespace

APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id)
{
    if (scope > PRTYS_THREAD)
        return ERROR_INVALID_PARAMETER;
    if (priorityClass > PRTYC_FOREGROUNDSERVER || delta < PRTYD_MINIMUM || delta > PRTYD_MAXIMUM)
        return ERROR_INVALID_PARAMETER;
    hx::hostCallGate();
    auto& registry = hx::ThreadRegistry::instance();
    if (scope == PRTYS_THREAD) {
        auto record = id == 0 ? registry.selfShared() : registry.find(id);
        if (!record)
            return ERROR_INVALID_THREADID;
        setOne(*record, priorityClass, delta);
        return NO_ERROR;
    }
    // The process (or its tree, of which only this process is ours): every
    // thread the host knows.
    if (id != 0 && id != static_cast<ULONG>(::getpid()))
        return ERROR_INVALID_PARAMETER;
    for (auto& record : registry.all())
        setOne(*record, priorityClass, delta);
    return NO_ERROR;
}
