// Share modes of open files, enforced between all processes of the prefix
// and between the handles of one process.
//
// Each file (device, inode) has a lock file run/share/<dev>-<ino>. Every
// open holds its own descriptor of that lock file with open-file-description
// locks on four bytes: 0 "reads", 1 "writes", 2 "denies read", 3 "denies
// write", all shared. An open that wants to read must find byte 2 unheld,
// one that denies read must find byte 0 unheld, and so on. The check and the
// taking of the locks happen under an exclusive flock of the lock file, so
// two opens cannot pass each other's check. The kernel drops all of these
// when the descriptor closes, also when the process is killed.
#pragma once

#include <halvix/types.h>

#include <sys/types.h>

#include <memory>

namespace hx {

struct ShareRequest {
    bool read = false;
    bool write = false;
    bool denyRead = false;
    bool denyWrite = false;
};

class ShareLock {
public:
    // Null with *rc = ERROR_SHARING_VIOLATION when an open (of any process)
    // conflicts. When the runtime directory cannot be used the open is
    // allowed without a lock (one warning line on standard error).
    static std::unique_ptr<ShareLock> acquire(dev_t dev, ino_t ino, const ShareRequest& request, APIRET* rc);
    // The request of an OPEN_ACCESS_* | OPEN_SHARE_* open mode.
    static ShareRequest fromOpenMode(ULONG openMode);

    ~ShareLock();
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

private:
    explicit ShareLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd;
};

} // namespace hx
