#include "RuntimeFile.h"

#include <halvix/host/Prefix.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace hx {

namespace {

// Holds the directory's lock file exclusively for one open.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::filesystem::path& dir)
    {
        m_fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
    if (m_fd >= 0)
        ::close(m_fd);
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
    return NO_ERROR;
}

} // namespace hx
