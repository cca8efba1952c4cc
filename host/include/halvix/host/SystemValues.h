// The system's values as DosQuerySysInfo and the command interpreter's
// "ver" give them, from [System] of system.ini.
#pragma once

#include <halvix/types.h>

namespace hx {

struct VersionPair {
    ULONG high = 0;
    ULONG low = 0;
};

class SystemValues {
public:
    // One DosQuerySysInfo value; 0 for indexes the host has nothing for.
    static ULONG value(ULONG index);

    // BootDrive: 1 for A.
    static ULONG bootDrive();
    // Version (major.minor), Revision (high.low).
    static VersionPair version();
    static VersionPair revision();
};

} // namespace hx
