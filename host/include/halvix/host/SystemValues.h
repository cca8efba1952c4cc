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
    // Version (major.minor), Revision (high.low), each part 0 to 65535; a
    // bad value gives the default, with one warning on standard error
    // unless told not to (a command whose output is read, whose standard
    // error may be the same pipe: the reader warns on its own).
    enum class Warn { Yes, No };
    static VersionPair version(Warn warn = Warn::Yes);
    static VersionPair revision(Warn warn = Warn::Yes);
};

} // namespace hx
