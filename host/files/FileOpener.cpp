/*
 * Turns one DosOpen request into a Linux descriptor registered in FileHandleTable. open checks the
 * arguments, then sends the name to openDevice or openPath. openPath tries the name as given,
 * falls back to PathResolver when that finds nothing, and hands the descriptor to finish, which
 * takes the share lock before it changes the file's size and makes the table entry last. Until
 * that entry is made, a failing step has to leave no descriptor open.
 */
#include "FileOpener.h"

#include "DescriptorRoom.h"
#include "ErrnoMap.h"
#include "FileHandleTable.h"

#include <halvix/host/Device.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hx {

namespace {

// checkArguments refuses a mode with a bit outside this set. 0x7 is the access field and 0x70 the
// share field, the same masks used there.
constexpr ULONG KnownModeBits = 0x7 | 0x70 | OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_SEQUENTIAL | OPEN_FLAGS_RANDOM
    | OPEN_FLAGS_NO_CACHE | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_WRITE_THROUGH;

// A device name: the whole name, upper-cased, without a trailing colon.
std::string deviceCandidate(const char* name)
{
    // Only a to z are changed, whatever the locale. One colon goes, so "prn:" gives "PRN", and ":"
    // gives an empty string, which open does not look up as a device.
    std::string upper;
    for (const char* p = name; *p; ++p)
        upper += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
    if (!upper.empty() && upper.back() == ':')
        upper.pop_back();
    return upper;
}

// Cuts at the drive colon too, since the fast path of openPath passes on the caller's own
// spelling: "C:notes.txt" and "a/notes.txt" both give "notes.txt".
std::string lastPart(const std::string& hostPath)
{
    size_t slash = hostPath.find_last_of("\\/:");
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

} // namespace

// The old descriptor is closed whether or not the duplicate succeeds, so the caller must go on
// with the returned value. A negative fd passes through with errno untouched.
int FileOpener::aboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int flags = ::fcntl(fd, F_GETFD);
    // A duplicate does not inherit FD_CLOEXEC, so the command is picked by the old descriptor's
    // flag. 3 is the lowest number it may return.
    int moved = ::fcntl(fd, (flags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
    int error = errno;
    ::close(fd);
    // close may overwrite errno, and the caller needs the one from fcntl.
    errno = error;
    return moved;
}

APIRET FileOpener::checkArguments() const
{
    // The low hex digit tells what to do with an existing file, the next one with a missing file:
    // 0x12 splits into 2 and 0x10.
    ULONG ifExists = m_openFlags & 0x0F;
    ULONG ifNew = m_openFlags & 0xF0;
    if ((m_openFlags & ~0xFFu) || ifExists > OPEN_ACTION_REPLACE_IF_EXISTS
        || (ifNew != 0 && ifNew != OPEN_ACTION_CREATE_IF_NEW) || (ifExists == 0 && ifNew == 0))
        return ERROR_INVALID_PARAMETER;
    ULONG access = m_openMode & 0x7;
    ULONG share = m_openMode & 0x70;
    // The share field has no default; zero is refused.
    if ((m_openMode & ~KnownModeBits) || access > OPEN_ACCESS_READWRITE || share == 0)
        return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

APIRET FileOpener::open(const char* name, HFILE* phf, ULONG* action)
{
    if (!name || !phf)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkArguments())
        return rc;
    std::string device = deviceCandidate(name);
    if (!device.empty() && isDeviceName(device))
        return openDevice(device, phf, action);
    return openPath(name, phf, action);
}

APIRET FileOpener::openDevice(const std::string& name, HFILE* phf, ULONG* action)
{
    APIRET rc = NO_ERROR;
    std::unique_ptr<Device> device = hx::openDevice(name, m_openMode, m_openFlags, &rc);
    // A null device with rc still zero counts as a name that was not found.
    if (!device)
        return rc ? rc : ERROR_FILE_NOT_FOUND;
    // The descriptor only reserves a handle number that no file can take.
    int fd = aboveStandard(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (fd < 0) {
        // errno is turned into rc before closing the device can change it.
        rc = apiretFromErrno(errno);
        device->close();
        return rc;
    }
    auto file = std::make_shared<OpenFile>();
    file->kind = OpenFile::Kind::Device;
    file->name = name;
    file->device = std::make_shared<DeviceHandle>(std::move(device));
    FileHandleTable::instance().put(fd, std::move(file));
    *phf = static_cast<HFILE>(fd);
    if (action)
        *action = FILE_EXISTED;
    return NO_ERROR;
}

int FileOpener::linuxFlags() const
{
    // Truncation waits until the share modes allow it, so it is not here.
    // O_NONBLOCK keeps a FIFO from blocking the open; on the regular files
    // that are all DosOpen accepts it changes nothing, so it stays.
    ULONG access = m_openMode & 0x7;
    // finish resizes with ftruncate, which needs a writable descriptor, so a read-only request
    // that replaces or sizes the file is opened O_RDWR. OpenFile::canWrite still records the
    // access asked for.
    bool needWrite = replacing() || m_size > 0;
    int flags = O_NOCTTY | O_NONBLOCK;
    if (access == OPEN_ACCESS_READWRITE || (access == OPEN_ACCESS_READONLY && needWrite))
        flags |= O_RDWR;
    else if (access == OPEN_ACCESS_WRITEONLY)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (m_openMode & OPEN_FLAGS_NOINHERIT)
        flags |= O_CLOEXEC;
    if (m_openMode & OPEN_FLAGS_WRITE_THROUGH)
        flags |= O_DSYNC;
    return flags;
}

// With O_EXCL, created is true just when this call made the file. If another process gets there
// first, EEXIST becomes ERROR_OPEN_FAILED while resolved.exists is false, and openPath takes that
// pair as the signal to try again.
APIRET FileOpener::openResolved(const ResolvedPath& resolved, int* fd, bool* created) const
{
    *created = false;
    if (resolved.exists) {
        if (S_ISDIR(resolved.st.st_mode))
            return ERROR_ACCESS_DENIED;
        if (failIfExists())
            return ERROR_OPEN_FAILED;
        *fd = DescriptorRoom::open([&] { return ::open(resolved.linuxPath.c_str(), linuxFlags()); });
        return *fd < 0 ? apiretFromErrno(errno) : NO_ERROR;
    }
    if (!createIfNew())
        return ERROR_FILE_NOT_FOUND;
    // The mode matters for later opens: the descriptor that creates a 0444 file can still write to
    // it.
    mode_t mode = (m_attribute & FILE_READONLY) ? 0444 : 0666;
    *fd = DescriptorRoom::open(
        [&] { return ::open(resolved.linuxPath.c_str(), linuxFlags() | O_CREAT | O_EXCL, mode); });
    if (*fd < 0)
        return errno == EEXIST ? ERROR_OPEN_FAILED : apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    *created = true;
    return NO_ERROR;
}

APIRET FileOpener::openPath(const char* name, HFILE* phf, ULONG* action)
{
    HostLocation where;
    if (APIRET rc = PathResolver::parse(name, where))
        return rc;
    int fd = -1;
    bool created = false;
    std::string hostPath = name;
    if (!failIfExists()) {
        // The fast path: the name as given, found with one open.
        std::string const exact = PathResolver::exactText(where);
        fd = DescriptorRoom::open([&] { return ::open(exact.c_str(), linuxFlags()); });
        // ENOENT goes on to the resolver because a component may exist in another case. EISDIR
        // comes from asking to write to a directory; one opened read-only is turned away by
        // finish.
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
            return errno == EISDIR ? ERROR_ACCESS_DENIED : apiretFromErrno(errno);
    }
    // A file made by someone else between the lookup and the create is
    // opened on the next round rather than reported as a failure.
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        ResolvedPath resolved;
        if (APIRET rc = PathResolver::resolve(where, resolved))
            return rc;
        APIRET rc = openResolved(resolved, &fd, &created);
        hostPath = resolved.hostPath();
        if (rc == ERROR_OPEN_FAILED && !resolved.exists && !failIfExists())
            continue;
        if (rc)
            return rc;
    }
    // Three rounds lost to the same race end here.
    if (fd < 0)
        return ERROR_OPEN_FAILED;
    return finish(fd, created, hostPath, phf, action);
}

APIRET FileOpener::finish(int fd, bool created, const std::string& hostPath, HFILE* phf, ULONG* action)
{
    // The type is checked on the open descriptor, so the answer is about the very file that was
    // opened, whatever its name refers to by now.
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    fd = aboveStandard(fd);
    // Nothing is left to close: aboveStandard has already closed the old descriptor.
    if (fd < 0)
        return apiretFromErrno(errno);

    APIRET rc = NO_ERROR;
    // The key is device and inode rather than the name, so two spellings or hard links of one file
    // give the same key.
    std::shared_ptr<ShareLock> share
        = ShareLock::acquire(st.st_dev, st.st_ino, ShareLock::fromOpenMode(m_openMode), &rc);
    if (!share) {
        ::close(fd);
        return rc;
    }
    ULONG taken = created ? FILE_CREATED : FILE_EXISTED;
    // A new file is already empty, so size 0 needs no call. An existing one is resized only after
    // the share check, or a refused open would already have destroyed its data.
    if ((created && m_size > 0) || (!created && replacing())) {
        if (::ftruncate(fd, static_cast<off_t>(m_size)) != 0) {
            rc = apiretFromErrno(errno);
            ::close(fd);
            return rc;
        }
        if (!created)
            taken = FILE_TRUNCATED;
    }
    if (m_openMode & OPEN_FLAGS_SEQUENTIAL)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (m_openMode & OPEN_FLAGS_RANDOM)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

    auto file = std::make_shared<OpenFile>();
    file->kind = OpenFile::Kind::File;
    ULONG access = m_openMode & 0x7;
    file->canRead = access != OPEN_ACCESS_WRITEONLY;
    file->canWrite = access != OPEN_ACCESS_READONLY;
    file->name = lastPart(hostPath);
    file->share = std::move(share);
    FileHandleTable::instance().put(fd, std::move(file));
    *phf = static_cast<HFILE>(fd);
    if (action)
        *action = taken;
    return NO_ERROR;
}

} // namespace hx
