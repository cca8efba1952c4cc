/*
 * Ties the shares of an open file to the lifetime of an object. fromOpenMode() decodes the mode,
 * acquire() enters the request in the process-wide ShareTable, and the destructor gives the same
 * request back. An object is made only after the table has granted the request.
 */
#include "ShareLock.h"

#include "ShareTable.h"

#include <halvix/files.h>

namespace hx {

ShareRequest ShareLock::fromOpenMode(ULONG openMode)
{
    ShareRequest request;
    ULONG access = openMode & 0x7;
    request.read = access == OPEN_ACCESS_READONLY || access == OPEN_ACCESS_READWRITE;
    request.write = access == OPEN_ACCESS_WRITEONLY || access == OPEN_ACCESS_READWRITE;
    switch (openMode & 0x70) {
    case OPEN_SHARE_DENYREADWRITE:
        request.denyRead = request.denyWrite = true;
        break;
    case OPEN_SHARE_DENYWRITE:
        request.denyWrite = true;
        break;
    case OPEN_SHARE_DENYREAD:
        request.denyRead = true;
        break;
    // Other share values deny nothing to later opens.
    default:
        break;
    }
    return request;
}

std::unique_ptr<ShareLock> ShareLock::acquire(dev_t dev, ino_t ino, const ShareRequest& request, APIRET* rc)
{
    *rc = ShareTable::instance().acquire(dev, ino, request);
    if (*rc != NO_ERROR)
        return nullptr;
    return std::unique_ptr<ShareLock>(new ShareLock(dev, ino, request));
}

ShareLock::~ShareLock()
{
    ShareTable::instance().release(m_dev, m_ino, m_request);
}

} // namespace hx
