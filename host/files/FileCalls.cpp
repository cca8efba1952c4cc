// DosOpen, DosRead, DosWrite, DosClose, DosSetFilePtr, DosQueryFileInfo and
// DosDevIOCtl: the calls on file handles.
#include "DescriptorIo.h"
#include "ErrnoMap.h"
#include "FileHandleTable.h"
#include "FileOpener.h"
#include "FileStatus.h"

#include <halvix/devices.h>
#include <halvix/files.h>
#include <halvix/host/Fault.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

using hx::FileHandleTable;
using hx::OpenFile;

namespace {

// True for handles not made by opening a regular file, such as the inherited 0, 1 and 2; DosRead
// and DosWrite pass the answer on to DescriptorIo.
bool waitable(const OpenFile& file)
{
    return file.kind != OpenFile::Kind::File;
}

} // namespace

// Here, as in the other calls below, the fault check comes before everything else, so an injected
// failure leaves the outputs untouched and makes no handle.
APIRET DosOpen(
    PCSZ name, HFILE* phf, ULONG* action, ULONG size, ULONG attribute, ULONG openFlags, ULONG openMode, PVOID)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosOpen", &rc))
        return rc;
    return hx::FileOpener(size, attribute, openFlags, openMode).open(name, phf, action);
}

// The order of checks decides which error a bad call gets: parameters, then handle, then access.
// *actual is zeroed as soon as it is known to be non-null, so the later checks fail with 0 bytes
// reported.
APIRET DosRead(HFILE hf, PVOID buf, ULONG cbRead, ULONG* actual)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosRead", &rc))
        return rc;
    if (!actual || (!buf && cbRead > 0))
        return ERROR_INVALID_PARAMETER;
    *actual = 0;
    auto file = FileHandleTable::instance().get(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!file->canRead)
        return ERROR_ACCESS_DENIED;
    // Devices come before the zero-length shortcut, so they see empty reads as well and decide
    // themselves what those do.
    if (file->device)
        return file->device->device().read(buf, cbRead, actual);
    if (cbRead == 0)
        return NO_ERROR;
    return hx::DescriptorIo::read(static_cast<int>(hf), buf, cbRead, actual, waitable(*file));
}

APIRET DosWrite(HFILE hf, const void* buf, ULONG cbWrite, ULONG* actual)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosWrite", &rc))
        return rc;
    if (!actual || (!buf && cbWrite > 0))
        return ERROR_INVALID_PARAMETER;
    *actual = 0;
    auto file = FileHandleTable::instance().get(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    // canWrite decides, not the descriptor's own mode: FileOpener may have opened a read-only
    // handle O_RDWR to set the file's size.
    if (!file->canWrite)
        return ERROR_ACCESS_DENIED;
    if (file->device)
        return file->device->device().write(buf, cbWrite, actual);
    if (cbWrite == 0)
        return NO_ERROR;
    return hx::DescriptorIo::write(static_cast<int>(hf), buf, cbWrite, actual, waitable(*file));
}

APIRET DosClose(HFILE hf)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosClose", &rc))
        return rc;
    FileHandleTable& table = FileHandleTable::instance();
    if (!table.contains(hf))
        return ERROR_INVALID_HANDLE;
    // The entry leaves the table before the descriptor closes. The other way round, another
    // thread's open could be given the same number and enter it, and this call would then remove
    // the new handle's entry. The result is null for a standard handle without an entry.
    auto file = table.take(static_cast<int>(hf));
    // The device closes with its last handle; duplicates keep it open.
    if (file && file->device && file->device.use_count() == 1)
        rc = file->device->close();
    // Linux has released the descriptor even when close() reports EINTR, so that counts as
    // success; a retry could close a number already reused. An error from the device takes
    // precedence.
    if (::close(static_cast<int>(hf)) != 0 && errno != EINTR && rc == NO_ERROR)
        rc = errno == EIO ? ERROR_WRITE_FAULT : hx::apiretFromErrno(errno, ERROR_INVALID_HANDLE);
    return rc;
}

APIRET DosSetFilePtr(HFILE hf, LONG offset, ULONG method, ULONG* newPos)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosSetFilePtr", &rc))
        return rc;
    auto file = FileHandleTable::instance().get(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    // Also keeps method within whence[], which it indexes below.
    if (method > FILE_END)
        return ERROR_INVALID_FUNCTION;
    if (file->device)
        return ERROR_SEEK_ON_DEVICE;
    int fd = static_cast<int>(hf);
    static constexpr int whence[] = { SEEK_SET, SEEK_CUR, SEEK_END };
    // The present position is needed for going back, and asking for it also shows up pipes, which
    // fail with ESPIPE.
    off_t before = ::lseek(fd, 0, SEEK_CUR);
    if (before < 0)
        return errno == ESPIPE ? ERROR_SEEK_ON_DEVICE : hx::apiretFromErrno(errno, ERROR_INVALID_HANDLE);
    off_t after = ::lseek(fd, offset, whence[method]);
    if (after < 0)
        return errno == EINVAL ? ERROR_NEGATIVE_SEEK : hx::apiretFromErrno(errno, ERROR_INVALID_HANDLE);
    // Seeking to the end of a file of 5000000000 bytes lands here, as the limit is 4294967295.
    if (static_cast<unsigned long long>(after) > std::numeric_limits<ULONG>::max()) {
        // The position would not fit the caller's 32 bits: leave it where it was.
        ::lseek(fd, before, SEEK_SET);
        return ERROR_INVALID_PARAMETER;
    }
    if (newPos)
        *newPos = static_cast<ULONG>(after);
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG level, PVOID buf, ULONG cbBuf)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosQueryFileInfo", &rc))
        return rc;
    auto file = FileHandleTable::instance().get(hf);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (level != FIL_STANDARD)
        return ERROR_INVALID_LEVEL;
    if (!buf)
        return ERROR_INVALID_PARAMETER;
    if (cbBuf < sizeof(FILESTATUS3))
        return ERROR_BUFFER_OVERFLOW;
    if (file->device)
        return ERROR_INVALID_FUNCTION;
    struct stat st { };
    if (::fstat(static_cast<int>(hf), &st) != 0)
        return hx::apiretFromErrno(errno, ERROR_INVALID_HANDLE);
    FILESTATUS3 status;
    // The name recorded at open supplies the hidden attribute, which fstat() cannot tell.
    hx::FileStatus::fill(st, file->name, status);
    *static_cast<FILESTATUS3*>(buf) = status;
    return NO_ERROR;
}

APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID parm, ULONG parmLenMax, ULONG* parmLen,
    PVOID data, ULONG dataLenMax, ULONG* dataLen)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosDevIOCtl", &rc))
        return rc;
    auto file = FileHandleTable::instance().get(hDevice);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!file->device)
        return ERROR_INVALID_FUNCTION;
    return file->device->device().ioctl(category, function, parm, parmLenMax, parmLen, data, dataLenMax, dataLen);
}
