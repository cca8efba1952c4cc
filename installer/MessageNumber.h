// The numbered messages of "pelvor.msg" that the installer shows; the
// numbers are the message file's, its texts are not the installer's.
#pragma once

#include <halvix/types.h>

namespace pelvor {

enum class MessageNumber : ULONG {
    // Questions and the course of a run, shown as they stand.
    GoAhead = 102, // before installing or restoring, after AboutToCopy
    InstalledIsNewer = 103, // target path: an installed file is newer
    SetUpDone = 107,
    AboutToCopy = 108,
    Finished = 109, // end of a completed run, first line
    RestartSystem = 110, // and second line
    CheckingSources = 111, // install mode, before the source files are opened
    ResponseLetters = 121, // the six letters for yes, no and quit; not shown

    // Reports.
    SourceFileMissing = 104, // full source file path
    CannotCreate = 105, // the list file or a plan target, with RC when given
    Cancelled = 114, // the plan was not confirmed, or OVERWRITE=quit
    SourcePathHasNoDirectory = 116,
    CannotBackUp = 119, // after HostCallFailed of DosMove
    CannotOpenLog = 124, // log path with RC; console only
    HostCallFailed = 125, // the failing call's name or a text, with RC when given
    NoMemory = 126,
    InstallFailed = 127,
    CannotOpen = 128, // CONFIG.SYS, a response file or a list file, with RC when given
    CannotReplace = 129, // target path, after HostCallFailed
};

} // namespace pelvor
