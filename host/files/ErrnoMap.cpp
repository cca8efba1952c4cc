/*
 * Turns a Linux errno into the APIRET the file calls hand back; several errno values share one
 * code, so the original cannot be recovered from the result.
 */
#include "ErrnoMap.h"

#include <cerrno>

namespace hx {

APIRET apiretFromErrno(int error, APIRET notFound)
{
    switch (error) {
    case 0:
        return NO_ERROR;
    case ENOENT:
        return notFound;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
    case ESPIPE:
        return ERROR_INVALID_PARAMETER;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINTR:
        return ERROR_INTERRUPT;
    // EAGAIN has the same number on Linux, so it lands here too, and a separate case for it would
    // not compile.
    case EWOULDBLOCK:
        return ERROR_LOCK_VIOLATION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace hx
