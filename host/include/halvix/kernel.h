// Kernel calls of the Halvix host: threads, priorities, semaphores, shared
// memory, sleeping, beeps, process exit, information blocks and system
// information. Backed by POSIX threads, futex-free mutexes and condition
// variables, and files of the prefix's runtime directory for what processes
// of one prefix share.
#pragma once

#include <halvix/errors.h>
#include <halvix/types.h>

// ---- Threads ---------------------------------------------------------------

using PFNTHREAD = void (*)(ULONG param);

// DosCreateThread flags.
inline constexpr ULONG CREATE_READY = 0;
inline constexpr ULONG CREATE_SUSPENDED = 1;
inline constexpr ULONG STACK_SPARSE = 0;
inline constexpr ULONG STACK_COMMITTED = 2;

// DosWaitThread options.
inline constexpr ULONG DCWW_WAIT = 0;
inline constexpr ULONG DCWW_NOWAIT = 1;

APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, ULONG param, ULONG flags, ULONG stackSize);
// Waits for *ptid to end; *ptid 0 waits for any thread of the process.
APIRET DosWaitThread(TID* ptid, ULONG option);
// Ends a thread of the process. A thread blocked in a host call (sleep, read,
// IOCtl, semaphore wait) is ended at that call without holding a host lock.
APIRET DosKillThread(TID tid);
// Starts a thread made with CREATE_SUSPENDED.
APIRET DosResumeThread(TID tid);

// Priorities.
inline constexpr ULONG PRTYS_PROCESS = 0;
inline constexpr ULONG PRTYS_PROCESSTREE = 1;
inline constexpr ULONG PRTYS_THREAD = 2;
inline constexpr ULONG PRTYC_NOCHANGE = 0;
inline constexpr ULONG PRTYC_IDLETIME = 1;
inline constexpr ULONG PRTYC_REGULAR = 2;
inline constexpr ULONG PRTYC_TIMECRITICAL = 3;
inline constexpr ULONG PRTYC_FOREGROUNDSERVER = 4;
inline constexpr LONG PRTYD_MINIMUM = -31;
inline constexpr LONG PRTYD_MAXIMUM = 31;

// id 0 is the calling thread (or process).
APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id);

// Critical section: while a thread holds it, no other thread of the process
// gets past the entry of a host call (see the host documentation).
APIRET DosEnterCritSec();
APIRET DosExitCritSec();

APIRET DosSleep(ULONG msec);
APIRET DosBeep(ULONG frequency, ULONG duration);

inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;
[[noreturn]] void DosExit(ULONG action, ULONG result);

// ---- Information blocks ------------------------------------------------------

struct TIB2 {
    ULONG tib2_ultid = 0; // thread ordinal, 1 for the first thread
    ULONG tib2_ulpri = 0; // priority: class in the high byte, level in the low byte
};

struct TIB {
    PVOID tib_pexchain = nullptr;
    PVOID tib_pstack = nullptr;
    PVOID tib_pstacklimit = nullptr;
    TIB2* tib_ptib2 = nullptr;
    ULONG tib_version = 0;
    ULONG tib_ordinal = 0;
};

struct PIB {
    ULONG pib_ulpid = 0;
    ULONG pib_ulppid = 0;
    ULONG pib_hmte = 0;
    // Command line in the host's form: program name, NUL, argument text, NUL.
    PCSZ pib_pchcmd = nullptr;
    PCSZ pib_pchenv = nullptr;
    ULONG pib_flstatus = 0;
    ULONG pib_ultype = 0;
};

// Either pointer may be null. The blocks stay valid for the thread's (or
// process's) lifetime.
APIRET DosGetInfoBlocks(TIB** pptib, PIB** pppib);

// ---- Mutex semaphores --------------------------------------------------------

inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;
inline constexpr ULONG DC_SEM_SHARED = 1;

// Private (unnamed) mutex semaphores of the process; recursive for the owner.
APIRET DosCreateMutexSem(PCSZ name, HMTX* phmtx, ULONG attr, BOOL owned);
APIRET DosOpenMutexSem(PCSZ name, HMTX* phmtx);
APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeout);
APIRET DosReleaseMutexSem(HMTX hmtx);
APIRET DosCloseMutexSem(HMTX hmtx);

// ---- Event semaphores --------------------------------------------------------

// A name of the form "\SEM32\..." makes a named event semaphore shared by
// every process of the prefix; a null name makes a private one. Names are
// compared case-insensitively.
APIRET DosCreateEventSem(PCSZ name, HEV* phev, ULONG attr, BOOL posted);
APIRET DosOpenEventSem(PCSZ name, HEV* phev);
APIRET DosPostEventSem(HEV hev);
APIRET DosResetEventSem(HEV hev, ULONG* postCount);
APIRET DosQueryEventSem(HEV hev, ULONG* postCount);
APIRET DosWaitEventSem(HEV hev, ULONG timeout);
APIRET DosCloseEventSem(HEV hev);

// ---- Shared memory -------------------------------------------------------------

// Memory shared by all processes of the prefix that open the same name
// (for instance every process of one program). It is zero-filled when the
// first such process opens it, kept while any of them runs, and fresh again
// once the last one has ended, also when processes were killed. The memory
// stays mapped until the process ends. size must be the same for all openers.
APIRET DosGetSharedProgramMem(PCSZ name, ULONG size, PVOID* ppMem);

// ---- System information ----------------------------------------------------------

inline constexpr ULONG QSV_MAX_PATH_LENGTH = 1;
inline constexpr ULONG QSV_BOOT_DRIVE = 5;
inline constexpr ULONG QSV_MS_COUNT = 14;
inline constexpr ULONG QSV_VERSION_MAJOR = 11;
inline constexpr ULONG QSV_VERSION_MINOR = 12;
inline constexpr ULONG QSV_VERSION_REVISION = 13;
inline constexpr ULONG QSV_MAX = 14;

// Fills one ULONG per index from first to last into buf.
APIRET DosQuerySysInfo(ULONG first, ULONG last, PVOID buf, ULONG cbBuf);
