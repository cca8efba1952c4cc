/*
 * Answers questions about a file by trying the operation on the host: looking it up, creating it,
 * or opening it. Nothing is remembered between calls, so an answer holds only for the moment it
 * was asked. nextFreeNumber builds on fileExists, so a name whose look-up fails for an unclear
 * reason counts as taken.
 */
#include "installer/FileChecks.h"

#include "installer/Messages.h"
#include "installer/TextUtil.h"

#include <halvix/files.h>

namespace pelvor {

namespace {

// The codes by which the host says that no such file is there.
bool meansAbsent(APIRET rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
        return true;
    default:
        return false;
    }
}

} // namespace

bool FileChecks::fileExists(const std::string& path)
{
    HDIR dir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = DosFindFirst(path.c_str(), &dir, FILE_NORMAL, &found, sizeof found, &count, FIL_STANDARD);
    // Only a successful search has opened a handle that needs closing.
    if (rc == NO_ERROR)
        DosFindClose(dir);
    // A look-up that fails for another reason (no handle free, access
    // denied) may hide a file that is there: taking it for absent would let
    // the file be overwritten without a backup, or a backup name be reused.
    return !meansAbsent(rc);
}

bool FileChecks::canCreate(const std::string& path)
{
    HFILE handle = 0;
    ULONG action = 0;
    // Failing on an existing file ensures that the delete below can hit only the file made here.
    APIRET rc = DosOpen(path.c_str(), &handle, &action, 0, FILE_NORMAL,
        OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
        OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr);
    if (rc != NO_ERROR)
        return false;
    // Closed before the delete, as the open handle denies others access to the file.
    DosClose(handle);
    if (action != FILE_CREATED)
        return false;
    return DosDelete(path.c_str()) == NO_ERROR;
}

bool FileChecks::isLocked(const std::string& path)
{
    HFILE handle = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(path.c_str(), &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr);
    // Any failure counts as locked, a missing file included, so the caller must know that the file
    // exists.
    if (rc != NO_ERROR)
        return true;
    DosClose(handle);
    return false;
}

std::uint16_t FileChecks::nextFreeNumber(std::string& path)
{
    if (!fileExists(path))
        return NO_BACKUP;
    std::size_t ext = extensionPos(path);
    for (unsigned i = 0; i < 1000; ++i) {
        // ext comes from the original path, so each round cuts off the number before: A.SYS
        // becomes A.000, then A.001. If all are taken, the path is left ending in .999.
        path.resize(ext);
        path += format(".%03u", i);
        if (!fileExists(path))
            return static_cast<std::uint16_t>(i);
    }
    return NO_BACKUP;
}

bool FileChecks::readFileDate(const std::string& path, FileDate& date, Messages& messages)
{
    date = FileDate {};
    HFILE handle = 0;
    ULONG action = 0;
    // Reads only and denies nothing to others, so a file that isLocked reports as locked may still
    // give its date.
    APIRET rc = DosOpen(path.c_str(), &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) {
        messages.report(MessageNumber::HostCallFailed, "(GetFileDate) DosOpen", rc);
        return false;
    }
    FILESTATUS3 status;
    rc = DosQueryFileInfo(handle, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR) {
        messages.report(MessageNumber::HostCallFailed, "(GetFileDate) DosQueryFileInfo", rc);
        DosClose(handle);
        return false;
    }
    date = FileDate::fromPacked(status.fdateLastWrite, status.ftimeLastWrite);
    rc = DosClose(handle);
    if (rc != NO_ERROR) {
        messages.report(MessageNumber::HostCallFailed, "(GetFileDate) DosClose", rc);
        return false;
    }
    return true;
}

} // namespace pelvor
