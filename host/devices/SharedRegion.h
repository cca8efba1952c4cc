// A small file of the prefix's runtime directory, mapped into every process
// that uses it and guarded by a process-shared robust mutex, so that a
// process killed while holding the lock does not wedge the others.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <pthread.h>

namespace hx {

struct SharedHeader {
    unsigned magic;
    unsigned size;
    pthread_mutex_t mutex;
};

class SharedRegion {
public:
    // Maps path (made with zeros and an initialised header when new or of
    // another size); null mapping when the file cannot be made.
    SharedRegion(const std::filesystem::path& path, std::size_t size, unsigned magic);
    ~SharedRegion();
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    bool ok() const { return m_base != nullptr; }
    // Not ok because the filesystem has no room for the file.
    bool diskFull() const { return m_diskFull; }
    void* base() const { return m_base; }

    // BasicLockable over the shared mutex; a lock left by a dead owner is
    // taken over as it stands (the state is plain data, always consistent
    // between two stores of one field).
    void lock();
    void unlock();

private:
    void* m_base = nullptr;
    std::size_t m_size = 0;
    bool m_diskFull = false;
};

} // namespace hx
