// A file of the runtime directory that processes of the prefix share, and
// the rule that tells whether anybody else still uses it: every process
// that uses the file holds a shared flock on it for as long as it does (the
// kernel drops it when the process ends, however it ends). Whoever gets the
// exclusive lock knows that nobody else is using the file.
//
// The check and the change to a shared lock happen under the directory's
// own lock (an flock on the directory), so that two processes never both
// believe they are alone. The last user removes the file, when it closes
// it or when the process ends cleanly; a file left by a killed process is
// taken over as before.
#pragma once

#include <halvix/errors.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace hx {

class RuntimeFile {
public:
    enum class Open { CreateOrJoin, JoinOnly };

    // A file name for a host object name: upper-cased (names compare
    // case-insensitively), characters outside [A-Z0-9_] escaped as %XX.
    static std::string fileNameFor(const std::string& name);

    // Opens dir/fileName and takes its shared lock. alone tells whether this
    // opener found nobody else using it (then it must initialise the
    // contents, which are kept from before). JoinOnly fails with
    // ERROR_FILE_NOT_FOUND when the file is missing or nobody uses it.
    APIRET open(const std::filesystem::path& dir, const std::string& fileName, Open how, bool* alone);
    // Copies the first size bytes of dir/fileName into out while somebody
    // uses the file, without becoming a user: a look from outside (a status
    // report) must neither keep old contents alive for the next opener nor
    // be taken for a user by one. False when nobody uses it.
    static bool look(const std::filesystem::path& dir, const std::string& fileName, void* out, std::size_t size);

    RuntimeFile() = default;
    ~RuntimeFile();
    RuntimeFile(const RuntimeFile&) = delete;
    RuntimeFile& operator=(const RuntimeFile&) = delete;

    int fd() const { return m_fd; }
    // Maps the file's first size bytes shared, their blocks allocated
    // first: a page without blocks on a full filesystem would kill the
    // process with SIGBUS at its first touch. MAP_FAILED with *rc set
    // (ERROR_DISK_FULL when there is no room) when it cannot. The mapping
    // holds an open file of its own, never the one that carries the lock.
    void* mapShared(std::size_t size, APIRET* rc) const;
    // Keeps the descriptor (and so the lock) open for the rest of the process.
    int release();

private:
    int m_fd = -1;
};

} // namespace hx
