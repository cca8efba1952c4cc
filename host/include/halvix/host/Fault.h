// Fault injection for tests: makes the n-th call of a named host call fail
// before it acts, and counts the calls made.
//
//   HALVIX_FAULT=DosCopy:2            the 2nd DosCopy of the process returns
//                                     ERROR_ACCESS_DENIED and does nothing
//   HALVIX_FAULT=DosMove:1:32,DosOpen:3
//                                     entries separated by ',', each
//                                     name:n[:return code]
//   HALVIX_FAULT_LOG=/tmp/calls.log   one line "<name> <n>" appended per call
//   HALVIX_KILL_AT=DosMove:2          the process ends by SIGKILL at the 2nd
//                                     DosMove, before the call acts (same
//                                     entry form; a return code is ignored)
//   HALVIX_PAUSE_AT=velmar-instance   the process stops itself (SIGSTOP) at
//                                     the pause point of that name, each
//                                     time it passes, until it gets SIGCONT
//
// Every file call (files.h) asks injectedFault() on entry; other families
// may do the same for their calls.
#pragma once

#include <halvix/types.h>

namespace hx {

// Counts this call of callName; true with *rc set when it is to fail.
bool injectedFault(const char* callName, APIRET* rc);

// Forgets the counts and reads HALVIX_FAULT and HALVIX_FAULT_LOG again
// (tests that change them inside one process).
void resetInjectedFaults();

// A named point where a test can hold the process while it looks at what
// others do meanwhile: stops the process here when HALVIX_PAUSE_AT names it.
void pausePoint(const char* name);

} // namespace hx
