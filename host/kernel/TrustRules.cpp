/*
 * Decides from owners, mode bits and group membership whether someone else could change a
 * directory or swap it from above. Answers are phrases that finish a warning, and an empty string
 * means no objection. One check looks at a single entry's mode; the other climbs by descriptor to
 * the root and puts each parent through ancestorWriters(), stopping at the first objection.
 */
#include "TrustRules.h"

#include "GroupDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hx {

namespace {

bool groupMayWrite(const struct stat& st)
{
    return (st.st_mode & S_IWGRP) != 0 && GroupDatabase::instance().hasOtherMember(st.st_gid, ::geteuid());
}

// Where a held directory is, for the line that names it.
std::string shownPath(int fd)
{
    // readlink adds no terminating zero, so the string is built from the returned length.
    char real[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), real, sizeof real - 1);
    return n > 0 ? std::string(real, static_cast<std::size_t>(n)) : std::string("a directory above it");
}

// Why others may rename entries of an ancestor directory; empty when they
// may not.
std::string ancestorWriters(const struct stat& st)
{
    bool const trustedOwner = st.st_uid == ::geteuid() || st.st_uid == 0;
    bool const openToAll = (st.st_mode & S_IWOTH) != 0;
    bool const openToGroup = groupMayWrite(st);
    // Comes before the sticky test because a directory's owner may rename entries even when the
    // sticky bit is set. With root as owner, mode 1777 passes and 0777 does not.
    if (!trustedOwner)
        return "which another user owns";
    if ((openToAll || openToGroup) && (st.st_mode & S_ISVTX) != 0)
        return {};
    if (openToAll)
        return TrustRules::withModelessNote("which every user can write and which has no sticky bit");
    if (openToGroup)
        return "which its group can write, and the group has members other than you";
    return {};
}

} // namespace

std::string TrustRules::withModelessNote(const std::string& reason)
{
    return reason + " (a filesystem without Unix modes, such as vfat or CIFS, shows everything so)";
}

// Judges the mode bits and the group only, not who owns the entry.
std::string TrustRules::writableByOthers(const struct stat& st)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return withModelessNote("is writable by every user");
    if (groupMayWrite(st))
        return "is writable by its group, which has members other than you";
    return {};
}

std::string TrustRules::ancestorProblem(int dirFd, bool itselfToo)
{
    struct stat here { };
    if (::fstat(dirFd, &here) != 0)
        return std::string("cannot be examined: ") + std::strerror(errno);
    if (itselfToo) {
        if (std::string why = ancestorWriters(here); !why.empty())
            return "is inside " + shownPath(dirFd) + ", " + why;
    }
    // Each step holds the directory it stands in, so the walk goes up the
    // very directories above the one checked, whatever is renamed meanwhile.
    int current = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (current < 0)
        return std::string("cannot be examined: ") + std::strerror(errno);
    std::string problem;
    bool done = false;
    while (current >= 0 && !done) {
        // O_PATH needs no read permission on the parent, yet serves for fstat and for the next
        // "..".
        int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat up { };
        if (parent < 0 || ::fstat(parent, &up) != 0) {
            problem = std::string("has a directory above it that cannot be examined: ") + std::strerror(errno);
            done = true;
        } else if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {
            // Inode numbers repeat across filesystems, hence the device too. The root was already
            // judged as the parent in the step before, unless the walk began there.
            done = true; // the root is its own parent
        } else if (std::string why = ancestorWriters(up); !why.empty()) {
            problem = "is inside " + shownPath(parent) + ", " + why;
            done = true;
        }
        // here must describe current on the next round, or the root would not be recognised.
        here = up;
        ::close(current);
        // Ownership moves to current. A failed open leaves -1, which ends the loop with nothing
        // more to close.
        current = parent;
    }
    if (current >= 0)
        ::close(current);
    return problem;
}

} // namespace hx
