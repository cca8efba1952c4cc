/*
 * Opens the port and then sets its device control block, in that order because the second call
 * needs the handle that the first one delivers.
 */
#include "tests/support/BlockingComPort.h"

#include <halvix/devices.h>

namespace hx::test {

APIRET openBlockingComPort(const char* name, HFILE* port)
{
    ULONG action = 0;
    APIRET rc = DosOpen(name, port, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr);
    if (rc != 0)
        return rc;
    BYTE dcb[11] = { 200, 0, 0x70, 0xEA, 0, 0, 0x14 };
    return DosDevIOCtl(*port, IOCTL_ASYNC, ASYNC_SETDCBINFO, dcb, sizeof dcb, nullptr, nullptr, 0, nullptr);
}

} // namespace hx::test
