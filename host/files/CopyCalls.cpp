// DosCopy and DosReplaceModule.
#include "ErrnoMap.h"
#include "FileCopier.h"
#include "PathResolver.h"
#include "ShareLock.h"

#include <halvix/files.h>
#include <halvix/host/Fault.h>

#include <sys/stat.h>
#include <unistd.h>

using hx::FileCopier;
using hx::PathResolver;
using hx::ResolvedPath;
using hx::ShareLock;
using hx::ShareRequest;

namespace {

// Adds to the path resolver's own errors the demand for an existing regular file; a directory
// gives ERROR_ACCESS_DENIED.
APIRET resolveFile(PCSZ path, ResolvedPath& out)
{
    APIRET rc = PathResolver::resolve(path, out);
    if (rc)
        return rc;
    if (!out.exists)
        return ERROR_FILE_NOT_FOUND;
    return S_ISREG(out.st.st_mode) ? NO_ERROR : ERROR_ACCESS_DENIED;
}

// A share lock for the duration of a copy, refused when another open denies
// what the copy does to the file.
std::unique_ptr<ShareLock> lockFor(const ResolvedPath& file, bool write, APIRET* rc)
{
    ShareRequest request;
    request.read = !write;
    request.write = write;
    return ShareLock::acquire(file.st.st_dev, file.st.st_ino, request, rc);
}

// Device and inode identify the file itself, so two spellings of a path or two hard links to one
// file count as the same.
bool sameFile(const ResolvedPath& a, const ResolvedPath& b)
{
    return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

} // namespace

APIRET DosCopy(PCSZ source, PCSZ target, ULONG option)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosCopy", &rc))
        return rc;
    if (!source || !target || (option & ~(DCPY_EXISTING | DCPY_APPEND)))
        return ERROR_INVALID_PARAMETER;
    ResolvedPath from, to;
    if ((rc = resolveFile(source, from)))
        return rc;
    if ((rc = PathResolver::resolve(target, to)))
        return rc;
    // Declared outside the branch so that the lock lasts until the copy has returned. A target
    // that does not exist yet has no inode to lock.
    std::unique_ptr<ShareLock> targetLock;
    if (to.exists) {
        if (!S_ISREG(to.st.st_mode) || sameFile(from, to))
            return ERROR_ACCESS_DENIED;
        // Either flag permits an existing target.
        if (!(option & (DCPY_EXISTING | DCPY_APPEND)))
            return ERROR_ACCESS_DENIED;
        if (!(targetLock = lockFor(to, true, &rc)))
            return rc;
    }
    auto sourceLock = lockFor(from, false, &rc);
    if (!sourceLock)
        return rc;
    // With both flags set, appending wins over replacing. DCPY_APPEND with a missing target makes
    // a plain copy.
    return FileCopier::copy(from.linuxPath, to.linuxPath, to.exists && (option & DCPY_APPEND));
}

APIRET DosReplaceModule(PCSZ oldModule, PCSZ newModule, PCSZ backup)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosReplaceModule", &rc))
        return rc;
    if (!oldModule || !newModule)
        return ERROR_INVALID_PARAMETER;
    ResolvedPath old, fresh, saved;
    if ((rc = resolveFile(oldModule, old)) || (rc = resolveFile(newModule, fresh)))
        return rc;
    if (sameFile(old, fresh))
        return ERROR_ACCESS_DENIED;
    bool backedUp = false;
    if (backup) {
        if ((rc = PathResolver::resolve(backup, saved)))
            return rc;
        // An existing backup file is acceptable unless it is the old module itself, which would
        // leave no separate name for the old bytes.
        if (saved.exists && (!S_ISREG(saved.st.st_mode) || sameFile(saved, old)))
            return ERROR_ACCESS_DENIED;
        // The old inode itself gets the backup name: whoever has it open
        // and the backup see the same old bytes.
        if ((rc = FileCopier::linkOrCopy(old.linuxPath, saved.linuxPath)))
            return rc;
        backedUp = true;
    }
    rc = FileCopier::copy(fresh.linuxPath, old.linuxPath, false);
    // saved still describes the state before the backup was made, so a failed copy removes just a
    // name this call created and leaves a backup file that was there before.
    if (rc && backedUp && !saved.exists)
        ::unlink(saved.linuxPath.c_str());
    return rc;
}
