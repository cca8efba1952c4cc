// A named lock in the prefix's runtime directory (run/<name>.lock, an
// flock): a process holds it for as long as it keeps the object, and the
// kernel lets go when the process ends, however it ends, so a holder that
// died holds nothing. Others can wait, for a bounded time, until nobody
// holds it: what a process does between taking and letting go (a server's
// start, say) is then known to be over. The last holder (or a looker that
// finds it free) removes the file.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace hx {

class RuntimeLock {
public:
    // Holds name shared with other holders; holds nothing (and still
    // returns an object) when the runtime directory cannot be used.
    static std::unique_ptr<RuntimeLock> holdShared(const std::string& name);
    // Holds name alone, waiting up to limit for the others to let go; null
    // when someone still holds it then. Holds nothing (and still returns
    // an object) when the runtime directory cannot be used.
    static std::unique_ptr<RuntimeLock> holdExclusive(const std::string& name, std::chrono::milliseconds limit);
    // True once nobody holds name (at once when nobody does), false when
    // someone still does after limit.
    static bool waitUntilFree(const std::string& name, std::chrono::milliseconds limit);
    // True when some process holds name now.
    static bool heldNow(const std::string& name);

    ~RuntimeLock();
    RuntimeLock(const RuntimeLock&) = delete;
    RuntimeLock& operator=(const RuntimeLock&) = delete;

private:
    RuntimeLock(int fd, std::filesystem::path path);
    int m_fd;
    std::filesystem::path m_path;
};

} // namespace hx
