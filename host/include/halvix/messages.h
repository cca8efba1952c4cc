// Message files of the Halvix host. A message file is a text file of
// numbered messages (see the host documentation for its format), found next
// to the running program and then along the MessagePath of system.ini. A
// message may hold insertions %1 to %9, replaced by the insertion texts.
#pragma once

#include <halvix/errors.h>
#include <halvix/types.h>

APIRET DosGetMessage(
    PCSZ* insertions, ULONG count, PSZ buf, ULONG cbBuf, ULONG msgNumber, PCSZ fileName, ULONG* msgLen);
