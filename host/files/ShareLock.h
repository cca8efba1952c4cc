// Share modes of open files, enforced between all processes of the prefix
// and between the handles of one process.
//
// Each file (device, inode) has a lock file run/share/<dev>-<ino>, on which
// a process holds open-file-description locks that say what its handles of
// the file do: read, write, deny read, deny write. They are laid out so that
// a single non-blocking lock both looks for the conflicting shares of other
// processes and takes its own (ShareBytes.h), so of two racing opens that
// conflict exactly one passes; an open that needs several locks takes them
// under a guard byte. The kernel drops all of these when the descriptor
// closes, also when the process is killed: a dead process leaves no share
// behind.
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

// What one handle (and its duplicates) holds; released when destroyed.
class ShareLock {
public:
    // Null with *rc = ERROR_SHARING_VIOLATION when an open of any process
    // conflicts. Without a usable runtime directory only the opens of this
    // process are checked (one warning line on standard error).
    static std::unique_ptr<ShareLock> acquire(dev_t dev, ino_t ino, const ShareRequest& request, APIRET* rc);
    // The request of an OPEN_ACCESS_* | OPEN_SHARE_* open mode.
    static ShareRequest fromOpenMode(ULONG openMode);

    ~ShareLock();
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

private:
    ShareLock(dev_t dev, ino_t ino, const ShareRequest& request)
        : m_dev(dev)
        , m_ino(ino)
        , m_request(request)
    {
    }
    dev_t m_dev;
    ino_t m_ino;
    ShareRequest m_request;
};

} // namespace hx
