#include "RuntimeFile.h"

#include <halvix/host/NamedLockFile.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/ProcessExit.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

namespace hx {

namespace {

// Holds the directory itself locked (an flock on the directory, so that no
// lock file is left in it) for one open or removal.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::filesystem::path& dir)
    {
        m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~DirectoryLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

int lockRetrying(int fd, int operation)
{
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return rc;
}

// The files this process has open, so that the last user removes each one
// when it closes it or ends: a clean end leaves nothing of them behind.
struct OpenFile {
    std::filesystem::path dir;
    std::string name;
};

class OpenFiles {
public:
    static OpenFiles& instance()
    {
        // Never destroyed: the end of the process still reads it.
        static OpenFiles* files = new OpenFiles;
        return *files;
    }
    void add(int fd, const std::filesystem::path& dir, const std::string& name)
    {
        std::lock_guard guard(m_mutex);
        m_files[fd] = { dir, name };
        if (!m_atExit) {
            m_atExit = true;
            atProcessExit([this, owner = ::getpid()] {
                // A child made by fork shares the parent's locks: not its to touch.
                if (::getpid() == owner)
                    removeAllUnused();
            });
        }
    }
    void close(int fd)
    {
        OpenFile file;
        {
            std::lock_guard guard(m_mutex);
            auto it = m_files.find(fd);
            if (it == m_files.end())
                return;
            file = std::move(it->second);
            m_files.erase(it);
        }
        removeIfUnused(fd, file);
    }

private:
    void removeAllUnused()
    {
        std::lock_guard guard(m_mutex);
        for (const auto& [fd, file] : m_files)
            removeIfUnused(fd, file);
    }
    // Under the directory's lock, so that no opener comes in between.
    static void removeIfUnused(int fd, const OpenFile& file)
    {
        DirectoryLock guard(file.dir);
        if (guard.ok())
            removeIfUnshared(fd, file.dir / file.name);
    }

    std::mutex m_mutex;
    std::map<int, OpenFile> m_files;
    bool m_atExit = false;
};

} // namespace

std::string RuntimeFile::fileNameFor(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

RuntimeFile::~RuntimeFile()
{
    if (m_fd < 0)
        return;
    OpenFiles::instance().close(m_fd);
    ::close(m_fd);
}

void* RuntimeFile::mapShared(std::size_t size, APIRET* rc) const
{
    if (int error = ::posix_fallocate(m_fd, 0, static_cast<off_t>(size)); error != 0) {
        *rc = error == ENOSPC || error == EDQUOT || error == EFBIG ? ERROR_DISK_FULL : ERROR_NOT_ENOUGH_MEMORY;
        return MAP_FAILED;
    }
    // A mapping keeps its file open for as long as the address space lives,
    // and that can outlast the process: whoever holds a reference to a
    // killed process's memory (the X server reading its command line, say)
    // tears it down after the parent has reaped it. A lock carried by the
    // mapped file would outlive the process the same way, and the next
    // opener would find a dead user still there. So the mapping gets a file
    // of its own, opened afresh, and the lock stays on the descriptor,
    // which goes when the process goes.
    std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    int mapFd = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    void* p = mapFd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapFd, 0);
    if (mapFd >= 0)
        ::close(mapFd);
    if (p == MAP_FAILED)
        *rc = ERROR_NOT_ENOUGH_MEMORY;
    return p;
}

int RuntimeFile::release()
{
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

APIRET RuntimeFile::open(const std::filesystem::path& dir, const std::string& fileName, Open how, bool* alone)
{
    if (dir.empty())
        return ERROR_ACCESS_DENIED;
    DirectoryLock guard(dir);
    if (!guard.ok())
        return ERROR_ACCESS_DENIED;
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (how == Open::CreateOrJoin ? O_CREAT : 0);
    m_fd = ::open((dir / fileName).c_str(), flags, 0600);
    if (m_fd < 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    if (!Prefix::runtimeFileIsOurs(m_fd, dir / fileName)) {
        ::close(m_fd);
        m_fd = -1;
        return ERROR_ACCESS_DENIED;
    }
    *alone = lockRetrying(m_fd, LOCK_EX | LOCK_NB) == 0;
    if (*alone && how == Open::JoinOnly) {
        ::close(m_fd);
        m_fd = -1;
        return ERROR_FILE_NOT_FOUND;
    }
    if (lockRetrying(m_fd, LOCK_SH) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return ERROR_ACCESS_DENIED;
    }
    OpenFiles::instance().add(m_fd, dir, fileName);
    return NO_ERROR;
}

bool RuntimeFile::look(const std::filesystem::path& dir, const std::string& fileName, void* out, std::size_t size)
{
    if (dir.empty())
        return false;
    // Under the directory's lock no opener can take our test lock below for
    // another user's.
    DirectoryLock guard(dir);
    if (!guard.ok())
        return false;
    int fd = ::open((dir / fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool used
        = Prefix::runtimeFileIsOurs(fd, dir / fileName) && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    bool read = used && ::pread(fd, out, size, 0) == static_cast<ssize_t>(size);
    ::close(fd);
    return read;
}

} // namespace hx
