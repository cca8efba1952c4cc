// DosQueryPathInfo, DosDelete, DosCreateDir, DosDeleteDir and DosMove.
#include "CurrentDirectory.h"
#include "ErrnoMap.h"
#include "FileStatus.h"
#include "PathResolver.h"
#include "ShareLock.h"

#include <halvix/files.h>
#include <halvix/host/Fault.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using hx::PathResolver;
using hx::ResolvedPath;
using hx::ShareLock;
using hx::ShareRequest;

namespace {

// An existing entry; FILE_NOT_FOUND or PATH_NOT_FOUND otherwise.
APIRET resolveExisting(PCSZ path, ResolvedPath& out)
{
    if (!path)
        return ERROR_INVALID_PARAMETER;
    APIRET rc = PathResolver::resolve(path, out);
    // resolve() succeeds when just the last component is missing, so that case is turned into an
    // error here.
    if (rc == NO_ERROR && !out.exists)
        rc = ERROR_FILE_NOT_FOUND;
    return rc;
}

// Refuses while any process of the prefix holds the file open; the lock it
// gives back keeps new opens out while the caller works on the name.
std::unique_ptr<ShareLock> lockUnused(const struct stat& st, APIRET* rc)
{
    // Anything but a regular file gets no lock. A null result is then not a failure: callers have
    // to test rc, not the pointer.
    if (!S_ISREG(st.st_mode)) {
        *rc = NO_ERROR;
        return nullptr;
    }
    ShareRequest request;
    request.denyRead = request.denyWrite = true;
    // The lock is keyed by device and inode, so every spelling or hard link of a file leads to the
    // same one.
    return ShareLock::acquire(st.st_dev, st.st_ino, request, rc);
}

bool isCurrentDirectory(const ResolvedPath& dir)
{
    // An exact comparison of all components: a parent of the current directory does not count as
    // equal.
    return hx::CurrentDirectory::instance().dir(dir.drive) == dir.parts;
}

} // namespace

APIRET DosQueryPathInfo(PCSZ path, ULONG level, PVOID buf, ULONG cbBuf)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosQueryPathInfo", &rc))
        return rc;
    if (!path || !buf)
        return ERROR_INVALID_PARAMETER;
    if (level != FIL_STANDARD && level != FIL_QUERYFULLNAME)
        return ERROR_INVALID_LEVEL;
    ResolvedPath resolved;
    if (level == FIL_QUERYFULLNAME) {
        // Uses resolve() rather than resolveExisting(), so a name whose last component does not
        // exist yet still gets its full form.
        if ((rc = PathResolver::resolve(path, resolved)))
            return rc;
        std::string full = resolved.hostPath();
        // The terminating NUL must fit too: "X:\DIR\FILE" has 11 characters and needs 12 bytes.
        if (full.size() + 1 > cbBuf)
            return ERROR_BUFFER_OVERFLOW;
        std::memcpy(buf, full.c_str(), full.size() + 1);
        return NO_ERROR;
    }
    if (cbBuf < sizeof(FILESTATUS3))
        return ERROR_BUFFER_OVERFLOW;
    if ((rc = resolveExisting(path, resolved)))
        return rc;
    FILESTATUS3 status;
    // The root has no components, and calling back() on the empty vector would be undefined; it
    // gets an empty name instead.
    hx::FileStatus::fill(resolved.st, resolved.isRoot() ? std::string() : resolved.parts.back(), status);
    *static_cast<FILESTATUS3*>(buf) = status;
    return NO_ERROR;
}

APIRET DosDelete(PCSZ path)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosDelete", &rc))
        return rc;
    ResolvedPath resolved;
    if ((rc = resolveExisting(path, resolved)))
        return rc;
    // Linux checks the permissions of the directory when unlinking, not those of the file, so the
    // read-only rule has to be enforced here.
    if (S_ISDIR(resolved.st.st_mode) || !(resolved.st.st_mode & S_IWUSR))
        return ERROR_ACCESS_DENIED;
    // The lock lives until the function returns and so covers the unlink.
    auto unused = lockUnused(resolved.st, &rc);
    if (rc)
        return rc;
    if (::unlink(resolved.linuxPath.c_str()) != 0)
        return hx::apiretFromErrno(errno);
    return NO_ERROR;
}

APIRET DosCreateDir(PCSZ path, PVOID)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosCreateDir", &rc))
        return rc;
    if (!path)
        return ERROR_INVALID_PARAMETER;
    ResolvedPath resolved;
    if ((rc = PathResolver::resolve(path, resolved)))
        return rc;
    // A file of that name counts as well as a directory. A missing parent has already failed in
    // resolve().
    if (resolved.exists)
        return ERROR_ACCESS_DENIED;
    // The process umask takes its bits off 0777.
    if (::mkdir(resolved.linuxPath.c_str(), 0777) != 0)
        return hx::apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    return NO_ERROR;
}

APIRET DosDeleteDir(PCSZ path)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosDeleteDir", &rc))
        return rc;
    ResolvedPath resolved;
    // For a directory call, a missing last component is reported as a missing path, unlike in
    // DosDelete.
    if ((rc = resolveExisting(path, resolved)))
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    if (!S_ISDIR(resolved.st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    if (resolved.isRoot())
        return ERROR_ACCESS_DENIED;
    if (isCurrentDirectory(resolved))
        return ERROR_CURRENT_DIRECTORY;
    if (::rmdir(resolved.linuxPath.c_str()) != 0)
        return hx::apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    return NO_ERROR;
}

APIRET DosMove(PCSZ oldPath, PCSZ newPath)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosMove", &rc))
        return rc;
    if (!oldPath || !newPath)
        return ERROR_INVALID_PARAMETER;
    hx::HostLocation from, to;
    // Both names are parsed before the disk is searched, so moves between drives are refused
    // early. The parsed target is kept because its last component holds the spelling the caller
    // wants.
    if ((rc = PathResolver::parse(oldPath, from)) || (rc = PathResolver::parse(newPath, to)))
        return rc;
    if (from.drive != to.drive)
        return ERROR_NOT_SAME_DEVICE;
    ResolvedPath source, target;
    if ((rc = PathResolver::resolve(from, source)))
        return rc;
    if (!source.exists)
        return ERROR_FILE_NOT_FOUND;
    if (source.isRoot() || to.parts.empty())
        return ERROR_ACCESS_DENIED;
    if ((rc = PathResolver::resolve(to, target)))
        return rc;
    std::filesystem::path destination = target.linuxPath;
    if (target.exists) {
        // Only a new spelling of the same entry ("file" to "FILE") may
        // take a name that exists; a move never replaces another file.
        if (target.st.st_dev != source.st.st_dev || target.st.st_ino != source.st.st_ino)
            return ERROR_ACCESS_DENIED;
        // For a name that exists, linuxPath carries the spelling on disk. Moving "file" to "FILE"
        // in /d resolves the target to /d/file, so the parent is kept and the caller's spelling
        // appended, giving /d/FILE.
        destination = target.linuxPath.parent_path() / to.parts.back();
    }
    auto unused = lockUnused(source.st, &rc);
    if (rc)
        return rc;
    // RENAME_NOREPLACE makes the kernel refuse if the name has appeared since it was resolved. The
    // flag cannot serve the same-entry case: a move of a file to its own exact name would fail,
    // where plain rename succeeds and changes nothing.
    int moved = target.exists
        ? ::rename(source.linuxPath.c_str(), destination.c_str())
        : ::renameat2(AT_FDCWD, source.linuxPath.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
    if (moved != 0)
        return hx::apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    return NO_ERROR;
}
