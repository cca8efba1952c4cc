// A second process for the kernel tests: uses named event semaphores and
// shared program memory of the prefix named by HALVIX_PREFIX.
//   post NAME          post the event semaphore; exit code = return code
//   wait NAME MS       wait for it; exit 0 posted, 1 timed out, 2 not opened
//   block NAME         print "ready", then wait for it forever
//   hold NAME          open 32 bytes of shared memory, print byte 0, set it
//                      to 0xAB, print "ready", then block until stdin closes
//   lend NAME          as hold, but first lend the process's memory to a
//                      process of its own that keeps it (and nothing else)
//                      until stdin closes, however this one ends: what a
//                      reader of /proc/PID/cmdline does for a moment
//   peek NAME          open the memory and print byte 0
//   exit TEXT          print TEXT without a line end from a second thread,
//                      then end the process there with DosExit(EXIT_PROCESS, 7)
#include <halvix/kernel.h>

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int eventCommand(const char* command, const char* name, const char* arg)
{
    HEV hev = 0;
    if (DosOpenEventSem(name, &hev) != NO_ERROR)
        return 2;
    if (std::strcmp(command, "post") == 0)
        return static_cast<int>(DosPostEventSem(hev));
    if (std::strcmp(command, "block") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
        return 0;
    }
    APIRET rc = DosWaitEventSem(hev, static_cast<ULONG>(std::atoi(arg ? arg : "0")));
    return rc == NO_ERROR ? 0 : 1;
}

// Runs in a process that shares our memory and thread-local storage but
// not our descriptors: only raw system calls, on a stack of its own, and
// nothing a sanitizer would record in this thread's state.
__attribute__((no_sanitize("address", "thread", "undefined"))) int keepMemory(void*)
{
    ::syscall(SYS_close_range, 1U, ~0U, 0U);
    char c;
    while (::syscall(SYS_read, 0, &c, 1) > 0) { }
    ::syscall(SYS_exit, 0);
    return 0;
}

bool lendMemory()
{
    static char stack[64 * 1024];
    return ::clone(keepMemory, stack + sizeof stack, CLONE_VM | SIGCHLD, nullptr) > 0;
}

int memoryCommand(const char* command, const char* name)
{
    // The keeper is made before the memory is opened: made after, it would
    // hold a copy of the memory's locked descriptor until it closed its
    // copies, and a kill in that moment would leave the memory in use.
    // Sharing the address space, it still keeps the mapping made later.
    if (std::strcmp(command, "lend") == 0 && !lendMemory())
        return 3;
    PVOID p = nullptr;
    if (DosGetSharedProgramMem(name, 32, &p) != NO_ERROR)
        return 2;
    auto* bytes = static_cast<unsigned char*>(p);
    std::printf("%u\n", bytes[0]);
    std::fflush(stdout);
    if (std::strcmp(command, "peek") == 0)
        return 0;
    bytes[0] = 0xAB;
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) { }
    return 0;
}

const char* g_exitText = "";

void exitingThread(ULONG)
{
    std::printf("%s", g_exitText);
    DosExit(EXIT_PROCESS, 7);
}

int exitCommand(const char* text)
{
    g_exitText = text;
    TID tid = 0;
    if (DosCreateThread(&tid, exitingThread, 0, 0, 65536) != NO_ERROR)
        return 2;
    DosWaitThread(&tid, DCWW_WAIT);
    return 3; // not reached: the process ends in the thread
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const char* command = argv[1];
    if (std::strcmp(command, "exit") == 0)
        return exitCommand(argv[2]);
    if (std::strcmp(command, "hold") == 0 || std::strcmp(command, "lend") == 0 || std::strcmp(command, "peek") == 0)
        return memoryCommand(command, argv[2]);
    return eventCommand(command, argv[2], argc > 3 ? argv[3] : nullptr);
}
