#include "SharedRegion.h"

#include <halvix/host/Prefix.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx {

namespace {

void initHeader(SharedHeader* header, std::size_t size, unsigned magic)
{
    std::memset(static_cast<void*>(header), 0, size);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&header->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    header->size = static_cast<unsigned>(size);
    // The magic is stored last, with release order, to pair with the acquire load in the
    // constructor: whoever sees it also sees the finished mutex and size.
    __atomic_store_n(&header->magic, magic, __ATOMIC_RELEASE);
}

} // namespace

SharedRegion::SharedRegion(const std::filesystem::path& path, std::size_t size, unsigned magic)
    : m_size(size)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Never through a link, and never a file someone else could map too.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (!Prefix::runtimeFileIsOurs(fd, path)) {
        ::close(fd);
        return;
    }
    // The first opener initialises the header while holding the file lock,
    // so that a second one never sees a half-made mutex.
    ::flock(fd, LOCK_EX);
    struct stat st { };
    bool fresh = ::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != size;
    // The blocks are allocated before the mapping, also for a file of the
    // right size (its blocks may never have been): a page without blocks
    // on a full filesystem kills the process with SIGBUS at the first touch.
    int error = fresh && ::ftruncate(fd, static_cast<off_t>(size)) != 0 ? errno : 0;
    if (!error)
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error) {
        m_diskFull = error == ENOSPC || error == EDQUOT || error == EFBIG;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return;
    }
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base != MAP_FAILED) {
        auto* header = static_cast<SharedHeader*>(base);
        if (fresh || __atomic_load_n(&header->magic, __ATOMIC_ACQUIRE) != magic || header->size != size)
            initHeader(header, size, magic);
        m_base = base;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

SharedRegion::~SharedRegion()
{
    if (m_base)
        ::munmap(m_base, m_size);
}

void SharedRegion::lock()
{
    auto* header = static_cast<SharedHeader*>(m_base);
    int rc = pthread_mutex_lock(&header->mutex);
    // The lock is held at this point although its last owner died. Without marking it consistent,
    // the next unlock would make the mutex unusable for every process.
    if (rc == EOWNERDEAD)
        pthread_mutex_consistent(&header->mutex);
}

void SharedRegion::unlock()
{
    pthread_mutex_unlock(&static_cast<SharedHeader*>(m_base)->mutex);
}

} // namespace hx
