// Reads and writes on Linux descriptors in the host's terms. Waitable
// descriptors (pipes, terminals, whatever 0, 1 and 2 are) wait in poll()
// together with the thread's wake descriptor, so that DosKillThread ends a
// thread blocked in DosRead; a write into a pipe without reader gives
// ERROR_BROKEN_PIPE instead of SIGPIPE.
#pragma once

#include <halvix/types.h>

namespace hx {

class DescriptorIo {
public:
    static APIRET read(int fd, void* buf, ULONG cb, ULONG* actual, bool waitable);
    static APIRET write(int fd, const void* buf, ULONG cb, ULONG* actual, bool waitable);

private:
    static bool waitFor(int fd, short events);
};

} // namespace hx
