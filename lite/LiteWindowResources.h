// The window-system resources of each thread (anchor block and message
// queue), kept in one process-wide list and made on first use, so that no
// part of the program passes them around.
#pragma once

#include <halvix/types.h>

class LiteWindowResources {
public:
    // getThreadResource modes.
    enum Mode { GetOrCreate = 0, Release = 1, GetOrCreateAgain = 2 };

    LiteWindowResources();
    ~LiteWindowResources();
    LiteWindowResources(const LiteWindowResources&) = delete;
    LiteWindowResources& operator=(const LiteWindowResources&) = delete;

    static LiteWindowResources* getThreadResource(int mode);
    // Gets or makes the thread's resources; with cancelShutdown its queue
    // never gets the system shutdown's WM_QUIT. True when the thread has them.
    static bool threadInit(bool cancelShutdown);
    static void threadTerm();
    static HAB anchorBlock();
    static HMQ messageQueue();

    // The list's mutex semaphore, 0 while there is no list (diagnostics).
    static HMTX listMutex();

    LiteWindowResources* next = nullptr;
    ULONG threadId = 0;
    HAB hab = 0;
    HMQ hmq = 0;

private:
    void adoptExistingQueue();
};
