// The host has no file-size signal: a write beyond the process's file-size
// limit (RLIMIT_FSIZE) must fail with EFBIG, which the calls report as a
// full disk (ERROR_DISK_FULL), instead of ending the process by SIGXFSZ.
// The host sets this up before the first file write of the program (the
// programs' first step, the first file handle, the prefix); calling it
// again does nothing.
#pragma once

namespace hx {

void ignoreFileSizeSignal();

} // namespace hx
