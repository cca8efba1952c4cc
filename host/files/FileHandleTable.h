// The per-process side table of file handles. A file handle is the Linux
// descriptor itself, so that children started through the command
// interpreter inherit 0, 1 and 2; the table says which descriptors are host
// handles, and a descriptor that is not in it (other than 0, 1, 2) is not a
// handle at all.
#pragma once

#include "OpenFile.h"

#include <halvix/types.h>

#include <memory>
#include <mutex>
#include <vector>

namespace hx {

class FileHandleTable {
public:
    static FileHandleTable& instance();

    // Null when hf is not a handle. 0, 1 and 2 are handles while their
    // descriptor is open, with or without an entry.
    std::shared_ptr<OpenFile> get(HFILE hf) const;
    void put(int fd, std::shared_ptr<OpenFile> file);
    // Removes the entry and gives it back (null when there was none).
    std::shared_ptr<OpenFile> take(int fd);
    bool contains(HFILE hf) const;

private:
    FileHandleTable() = default;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<OpenFile>> m_files;
};

} // namespace hx
