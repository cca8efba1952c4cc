// Desktop shell and command interpreter of the Halvix host.
#pragma once

#include <halvix/types.h>

// Desktop objects registered in the [Objects] section of system.ini: an
// identifier such as "<DKPAIR_MOUSE>" and the command line that opens its
// default view. WinQueryObject returns 0 when no such object exists.
HOBJECT WinQueryObject(PCSZ objectId);
// Opens the object's view (0 is the default view) by starting its command
// detached. Returns TRUE when the command was started.
BOOL WinOpenObject(HOBJECT object, ULONG view, BOOL flag);

// Runs a command line through the host's command interpreter, as the
// standard library's system() does, with the process's current handles 0, 1
// and 2. Built-in commands ("ver", "ver /r") run in the interpreter; every
// other line runs through /bin/sh. Returns the command's exit status, or -1
// when it could not be run.
int HxSystem(PCSZ commandLine);
