/*
 * Keeps a current directory for each drive on top of the single one Linux has. fromCwd tells which
 * drive holds the working directory; that drive is read and changed through the working directory
 * itself, the others through m_saved, indexed by letter. setDrive trades places between the two.
 * m_mutex guards m_saved, not the working directory.
 */
#include "CurrentDirectory.h"

#include "DriveMap.h"
#include "ErrnoMap.h"

#include <halvix/errors.h>

#include <unistd.h>

#include <cerrno>

namespace hx {

namespace fs = std::filesystem;

// Allocated once and not freed, so that calls during static destruction still find it.
CurrentDirectory& CurrentDirectory::instance()
{
    static CurrentDirectory* current = new CurrentDirectory();
    return *current;
}

char CurrentDirectory::fromCwd(std::vector<std::string>* parts)
{
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) {
        // The directory was removed under us: the root of Z: is all we know.
        if (parts)
            parts->clear();
        return 'Z';
    }
    return DriveMap::instance().driveOf(cwd, parts);
}

char CurrentDirectory::drive()
{
    return fromCwd(nullptr);
}

std::vector<std::string> CurrentDirectory::dir(char drive)
{
    drive = DriveMap::upper(drive);
    std::vector<std::string> parts;
    if (fromCwd(&parts) == drive)
        return parts;
    if (drive < 'A' || drive > 'Z')
        return {};
    std::lock_guard lock(m_mutex);
    return m_saved[drive - 'A'];
}

APIRET CurrentDirectory::setDrive(char drive)
{
    drive = DriveMap::upper(drive);
    fs::path base = DriveMap::instance().dir(drive);
    if (base.empty())
        return ERROR_INVALID_DRIVE;
    std::vector<std::string> oldParts;
    char old = fromCwd(&oldParts);
    if (old == drive)
        return NO_ERROR;
    std::vector<std::string> target;
    {
        std::lock_guard lock(m_mutex);
        // The index is in range because driveOf answers with a letter from A to Z, and so does the
        // fallback in fromCwd.
        m_saved[old - 'A'] = oldParts;
        target = m_saved[drive - 'A'];
    }
    fs::path dir = base;
    for (const std::string& part : target)
        dir /= part;
    // With SRC and LIB remembered for D:, this enters SRC/LIB below the directory of D:.
    if (::chdir(dir.c_str()) == 0)
        return NO_ERROR;
    // The remembered directory is gone: the drive's root is still there.
    if (::chdir(base.c_str()) == 0) {
        std::lock_guard lock(m_mutex);
        m_saved[drive - 'A'].clear();
        return NO_ERROR;
    }
    return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
}

APIRET CurrentDirectory::setDir(char drive, const std::vector<std::string>& parts, const fs::path& linuxDir)
{
    drive = DriveMap::upper(drive);
    if (drive < 'A' || drive > 'Z')
        return ERROR_INVALID_DRIVE;
    // For another drive the parts are just remembered, and the process stays where it is until
    // setDrive picks them up.
    if (fromCwd(nullptr) == drive) {
        if (::chdir(linuxDir.c_str()) != 0)
            return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
        return NO_ERROR;
    }
    std::lock_guard lock(m_mutex);
    m_saved[drive - 'A'] = parts;
    return NO_ERROR;
}

} // namespace hx
