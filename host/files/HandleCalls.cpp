// DosDupHandle and DosCreatePipe.
#include "ErrnoMap.h"
#include "FileHandleTable.h"
#include "FileOpener.h"

#include <halvix/files.h>
#include <halvix/host/Fault.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

using hx::FileHandleTable;
using hx::OpenFile;

namespace {

// Linux gives new pipes 64 KiB. A smaller size is only a hint and is not
// applied: a writer that fills a small pipe before its reader looks would
// block for good.
void growPipe(int fd, ULONG size)
{
    int current = ::fcntl(fd, F_GETPIPE_SZ);
    // Asking for 4096 leaves the pipe as it is, while 131072 enlarges it. Sizes above 1 MiB, the
    // usual Linux limit for unprivileged processes, are not tried. A failed change is ignored,
    // since the pipe works at its old size.
    if (current > 0 && size > static_cast<ULONG>(current) && size <= (1u << 20))
        ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size));
}

std::shared_ptr<OpenFile> pipeEnd(bool reading)
{
    auto file = std::make_shared<OpenFile>();
    file->kind = OpenFile::Kind::Pipe;
    file->canRead = reading;
    file->canWrite = !reading;
    return file;
}

} // namespace

APIRET DosCreatePipe(HFILE* readEnd, HFILE* writeEnd, ULONG size)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosCreatePipe", &rc))
        return rc;
    if (!readEnd || !writeEnd)
        return ERROR_INVALID_PARAMETER;
    int fds[2];
    // Close-on-exec keeps both ends out of programs started later, unless DosDupHandle puts one on
    // a chosen handle.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return hx::apiretFromErrno(errno);
    int r = hx::FileOpener::aboveStandard(fds[0]);
    int w = hx::FileOpener::aboveStandard(fds[1]);
    if (r < 0 || w < 0) {
        // The error code is taken before the close calls, which may overwrite errno.
        rc = hx::apiretFromErrno(errno);
        if (r >= 0)
            ::close(r);
        if (w >= 0)
            ::close(w);
        return rc;
    }
    growPipe(w, size);
    FileHandleTable& table = FileHandleTable::instance();
    // The descriptor number itself is the handle, so each entry is stored under its own
    // descriptor.
    table.put(r, pipeEnd(true));
    table.put(w, pipeEnd(false));
    *readEnd = static_cast<HFILE>(r);
    *writeEnd = static_cast<HFILE>(w);
    return NO_ERROR;
}

APIRET DosDupHandle(HFILE old, HFILE* newHandle)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosDupHandle", &rc))
        return rc;
    if (!newHandle)
        return ERROR_INVALID_PARAMETER;
    FileHandleTable& table = FileHandleTable::instance();
    auto file = table.get(old);
    if (!file)
        return ERROR_INVALID_HANDLE;
    // The copy shares the share lock and the device object with the original, so both last until
    // the last duplicate is gone.
    auto copy = std::make_shared<OpenFile>(*file);
    int oldFd = static_cast<int>(old);
    if (*newHandle == HF_NEW) {
        // A plain F_DUPFD clears close-on-exec, so the flag is read first and carried over. The 3
        // keeps the new handle off the standard descriptors.
        int flags = ::fcntl(oldFd, F_GETFD);
        int fd = ::fcntl(oldFd, (flags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
        if (fd < 0)
            return hx::apiretFromErrno(errno, ERROR_INVALID_HANDLE);
        table.put(fd, std::move(copy));
        *newHandle = static_cast<HFILE>(fd);
        return NO_ERROR;
    }
    HFILE target = *newHandle;
    // Must come before the take below, which would otherwise drop the entry of the very handle
    // being duplicated.
    if (target == old)
        return NO_ERROR;
    // Only host handles and 0, 1, 2 may be replaced: any other descriptor
    // belongs to someone else in this process.
    if (target > 2 && !table.contains(target))
        return ERROR_INVALID_HANDLE;
    auto replaced = table.take(static_cast<int>(target));
    // A count of 1 means that no other handle shares the device. If target is already a duplicate
    // of old, copy and the entry of old hold references too, and the device stays open.
    if (replaced && replaced->device && replaced->device.use_count() == 1)
        replaced->device->close();
    // dup2 closes what target referred to and leaves close-on-exec off, so a redirected 0, 1 or 2
    // is passed on to started programs.
    if (::dup2(oldFd, static_cast<int>(target)) < 0) {
        rc = hx::apiretFromErrno(errno, ERROR_INVALID_HANDLE);
        return rc;
    }
    table.put(static_cast<int>(target), std::move(copy));
    return NO_ERROR;
}
