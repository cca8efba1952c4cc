/*
 * Replaces files in one step: the content is built under a temporary name in the target's own
 * directory, and rename() then moves it over the target, so a reader sees the old file or the
 * finished new one. copy() fills and syncs the temporary; linkOrCopy() makes it a hard link where
 * that works and otherwise falls back to copy(). TempFile removes the temporary on an early
 * return, until keep() is called after the rename.
 */
#include "FileCopier.h"

#include <halvix/host/Descriptor.h>

#include "DescriptorRoom.h"
#include "ErrnoMap.h"
#include "LeftTemporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

namespace hx {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor and, unless kept, removes the temporary it was made for.
class TempFile {
public:
    TempFile(int fd, fs::path path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd; }
    const fs::path& path() const { return m_path; }
    int closeNow()
    {
        // Some filesystems report a failed write only at close(), so the result is handed on. m_fd
        // is cleared even on failure: the number may already belong to another thread's file, and
        // the destructor must not close it.
        int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }
    void keep() { m_kept = true; }

private:
    int m_fd;
    fs::path m_path;
    bool m_kept = false;
};

} // namespace

int FileCopier::createTemp(const fs::path& dir, fs::path* tempPath)
{
    LeftTemporaries::removeOnce(dir);
    static std::atomic<unsigned> counter { 0 };
    // The generator is not made for use by several threads at once, so each thread has its own.
    thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::gettid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%.*s%d.%u.%08x", static_cast<int>(TempPrefix.size()), TempPrefix.data(),
            static_cast<int>(::getpid()), counter.fetch_add(1, std::memory_order_relaxed),
            static_cast<unsigned>(random()));
        fs::path path = dir / name;
        // O_EXCL makes sure the file is new. Only a name already taken leads to another attempt,
        // up to 100; other errors end the search with errno as open() left it.
        int fd = DescriptorRoom::open(
            [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); });
        if (fd >= 0) {
            *tempPath = path;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

APIRET FileCopier::copyData(int from, int to)
{
    bool plain = false;
    for (;;) {
        ssize_t n;
        if (!plain) {
            // Null offsets make the kernel use and advance the descriptors' own positions, as
            // read() and write() do. The switch to plain copying can therefore come midway without
            // losing or repeating data, and a second copyData() to the same target continues
            // behind the first.
            n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 20, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plain = true;
                continue;
            }
        } else {
            char buf[65536];
            n = ::read(from, buf, sizeof buf);
            // write() may take fewer bytes than offered, so the rest of the buffer is offered
            // again.
            for (ssize_t done = 0; n > 0 && done < n;) {
                ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    return apiretFromErrno(errno);
                }
                done += w;
            }
        }
        // Both ways give 0 at the end of the input. An interrupted call falls through to the next
        // round.
        if (n == 0)
            return NO_ERROR;
        if (n < 0 && errno != EINTR)
            return apiretFromErrno(errno);
    }
}

void FileCopier::syncDirectory(const fs::path& dir)
{
    // The file's own fsync() does not cover its name in the directory, so the rename is made
    // durable here. A failure goes unreported, as the target is already in place.
    int fd = DescriptorRoom::open([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

APIRET FileCopier::copy(const fs::path& source, const fs::path& target, bool append)
{
    Descriptor in(DescriptorRoom::open([&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (in.get() < 0)
        return apiretFromErrno(errno);
    struct stat st { };
    if (::fstat(in.get(), &st) != 0)
        return apiretFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;

    fs::path dir = target.parent_path();
    fs::path tempPath;
    int fd = createTemp(dir, &tempPath);
    if (fd < 0)
        return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    TempFile temp(fd, tempPath);

    // Appending also builds a complete new file, the old target first and the source behind it, so
    // a failure halfway leaves the target as it was. A missing target is an error.
    if (append) {
        Descriptor old(DescriptorRoom::open([&] { return ::open(target.c_str(), O_RDONLY | O_CLOEXEC); }));
        if (old.get() < 0)
            return apiretFromErrno(errno);
        if (APIRET rc = copyData(old.get(), temp.fd()))
            return rc;
    }
    if (APIRET rc = copyData(in.get(), temp.fd()))
        return rc;
    ::fchmod(temp.fd(), st.st_mode & 07777);
    // Set after the data, since writing would change the modification time again. An appended file
    // keeps the time of the append.
    if (!append) {
        struct timespec times[2] = { st.st_atim, st.st_mtim };
        ::futimens(temp.fd(), times);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(temp.fd()) != 0 || temp.closeNow() != 0)
        return apiretFromErrno(errno);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    temp.keep();
    syncDirectory(dir);
    return NO_ERROR;
}

APIRET FileCopier::linkOrCopy(const fs::path& source, const fs::path& target)
{
    fs::path dir = target.parent_path();
    fs::path tempPath;
    // Used here only to find a free name: the empty file is closed and unlinked before the link is
    // made. TempFile gets -1 because there is no descriptor left to close.
    int fd = createTemp(dir, &tempPath);
    if (fd < 0)
        return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    ::close(fd);
    TempFile temp(-1, tempPath);
    // link() will not replace: the name is taken back just before, and a
    // rival that takes it meanwhile makes the link fail, not go astray.
    ::unlink(tempPath.c_str());
    if (::link(source.c_str(), tempPath.c_str()) != 0) {
        // These errors mean that no hard link can be made here, as with 2 different filesystems or
        // a file at its link limit, so the content is copied. Others would not be cured by copying
        // and are returned.
        if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP)
            return copy(source, target, false);
        return apiretFromErrno(errno);
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0)
        return apiretFromErrno(errno, ERROR_PATH_NOT_FOUND);
    temp.keep();
    syncDirectory(dir);
    return NO_ERROR;
}

} // namespace hx
