// DosQueryCurrentDisk, DosSetDefaultDisk, DosQueryCurrentDir and
// DosSetCurrentDir.
#include "CurrentDirectory.h"
#include "DriveMap.h"
#include "PathResolver.h"

#include <halvix/files.h>
#include <halvix/host/Fault.h>

#include <sys/stat.h>

#include <cstring>

using hx::CurrentDirectory;
using hx::DriveMap;

// Drives count from 1: for C: the result is 'C' - 'A' + 1 = 3. The map is optional.
APIRET DosQueryCurrentDisk(ULONG* drive, ULONG* logicalMap)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosQueryCurrentDisk", &rc))
        return rc;
    if (!drive)
        return ERROR_INVALID_PARAMETER;
    *drive = static_cast<ULONG>(CurrentDirectory::instance().drive() - 'A' + 1);
    if (logicalMap)
        *logicalMap = DriveMap::instance().logicalMap();
    return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG drive)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosSetDefaultDisk", &rc))
        return rc;
    // Keeps the letter computed below between A and Z; here 0 does not stand for the current
    // drive, as it does in DosQueryCurrentDir.
    if (drive < 1 || drive > 26)
        return ERROR_INVALID_DRIVE;
    return CurrentDirectory::instance().setDrive(static_cast<char>('A' + drive - 1));
}

APIRET DosQueryCurrentDir(ULONG drive, PSZ buf, ULONG* cbBuf)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosQueryCurrentDir", &rc))
        return rc;
    if (!cbBuf)
        return ERROR_INVALID_PARAMETER;
    if (drive > 26)
        return ERROR_INVALID_DRIVE;
    CurrentDirectory& current = CurrentDirectory::instance();
    char letter = drive == 0 ? current.drive() : static_cast<char>('A' + drive - 1);
    // Needed because a drive that does not exist would otherwise give an empty list of parts and
    // look like a drive at its root.
    if (DriveMap::instance().dir(letter).empty())
        return ERROR_INVALID_DRIVE;
    std::string text;
    // The text has neither drive letter nor leading backslash: SRC and LIB give SRC\LIB, which
    // needs 8 bytes with the final zero. At the root it is empty and needs 1.
    for (const std::string& part : current.dir(letter)) {
        if (!text.empty())
            text += '\\';
        text += part;
    }
    ULONG needed = static_cast<ULONG>(text.size() + 1);
    // A null buffer serves to ask for the size. On success *cbBuf is left as it was.
    if (!buf || *cbBuf < needed) {
        *cbBuf = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(buf, text.c_str(), needed);
    return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ dir)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosSetCurrentDir", &rc))
        return rc;
    if (!dir)
        return ERROR_INVALID_PARAMETER;
    hx::ResolvedPath resolved;
    if ((rc = hx::PathResolver::resolve(dir, resolved)))
        return rc;
    if (!resolved.exists || !S_ISDIR(resolved.st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    // A path on another drive changes that drive's remembered directory and does not make the
    // drive current.
    return CurrentDirectory::instance().setDir(resolved.drive, resolved.parts, resolved.linuxPath);
}
