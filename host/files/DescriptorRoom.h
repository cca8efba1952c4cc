// Room for one more descriptor. The share-lock cache keeps descriptors of
// files no handle uses (ShareTable.h); a process near its descriptor limit
// would otherwise fail an open for them. An open that finds the process
// out of descriptors (EMFILE) runs once more after the cache has let its
// idle descriptors go.
#pragma once

#include <dirent.h>

#include <cerrno>

namespace hx {

class DescriptorRoom {
public:
    // open() gives a descriptor (-1 on failure) or a DIR* (null), errno set.
    template <class Open> static auto open(Open&& open) -> decltype(open())
    {
        auto result = open();
        if (failed(result) && errno == EMFILE && makeRoom())
            result = open();
        return result;
    }

    // Closes the cache's idle descriptors; false when it had none (errno
    // is then EMFILE again).
    static bool makeRoom();

private:
    static bool failed(int fd) { return fd < 0; }
    static bool failed(DIR* dir) { return dir == nullptr; }
};

} // namespace hx
