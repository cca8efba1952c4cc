// The share modes that the handles of this process hold, per file, and
// their open-file-description locks on the file's lock file
// run/share/<dev>-<ino> (see ShareBytes.h for the layout).
//
// The process keeps one descriptor per lock file, so that opening and
// closing a file costs no lock-file open: handles of this process are
// checked against each other here, other processes through the locks. A
// byte is locked while at least one handle of the process needs it.
// Descriptors of files no handle uses stay cached, the least recently
// used ones closed beyond MaxIdle; closing one, and a clean exit, removes
// the lock files that no other process has open (ShareLockFile.h).
#pragma once

#include "ShareLock.h"

#include <array>
#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace hx {

class ShareTable {
public:
    static ShareTable& instance();

    APIRET acquire(dev_t dev, ino_t ino, const ShareRequest& request);
    void release(dev_t dev, ino_t ino, const ShareRequest& request);
    // Closes the descriptors of files no handle uses, for a process out
    // of descriptors; false when there were none.
    bool dropIdle();

    static constexpr size_t MaxIdle = 64;

private:
    using Key = std::pair<dev_t, ino_t>;
    // A child made by fork() shares the parent's lock descriptors; its own
    // closes must not unlock what the parent holds, so it starts afresh.
    static void beforeFork();
    static void afterForkInParent();
    static void afterForkInChild();
    // A clean exit removes the lock files that no other process has open.
    static void atExit();
    struct Entry {
        int fd = -1; // -1: no usable runtime directory; this process only
        std::array<int, 4> counts {};
        bool idle = false;
        std::list<Key>::iterator idlePosition;
    };

    ShareTable() = default;
    Entry* entryFor(const Key& key, APIRET* rc);
    void parkIfUnused(const Key& key, Entry& entry);
    // Closes the least recently used idle descriptors until `keep` are left.
    size_t closeIdleBeyond(size_t keep);
    static std::array<bool, 4> wanted(const ShareRequest& request);

    std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
    std::list<Key> m_idle; // least recently used first
    pid_t m_pid = 0; // names this process's deny bytes; read once, not per open
};

} // namespace hx
