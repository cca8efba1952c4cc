/*
 * Sweeps a directory for copy temporaries whose process no longer exists. removeOnce marks the
 * directory as done, reads the pid out of each name with ownerOf, and unlinks the file if that
 * process is gone.
 */
#include "LeftTemporaries.h"

#include "DescriptorRoom.h"
#include "FileCopier.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

namespace hx {

// ".~hx1234.7.ab" gives 1234; ".~hx1234" gives 0, as no dot follows the digits. At most ten digits
// are read, so pid cannot overflow.
pid_t LeftTemporaries::ownerOf(std::string_view name)
{
    if (!name.starts_with(FileCopier::TempPrefix))
        return 0;
    name.remove_prefix(FileCopier::TempPrefix.size());
    long long pid = 0;
    std::size_t digits = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9')
        pid = pid * 10 + (name[digits++] - '0');
    bool const ours = digits > 0 && digits < name.size() && name[digits] == '.' && pid > 0 && pid <= 0x3fffffff;
    return ours ? static_cast<pid_t>(pid) : 0;
}

void LeftTemporaries::removeOnce(const std::filesystem::path& dir)
{
    static std::mutex lock;
    static std::set<std::string> done;
    {
        // Marked before the scan, so a directory that cannot be opened is not tried again. The key
        // is the path as spelt.
        std::lock_guard guard(lock);
        if (!done.insert(dir.string()).second)
            return;
    }
    DIR* d = DescriptorRoom::open([&] { return ::opendir(dir.c_str()); });
    if (!d)
        return;
    int const dirFd = ::dirfd(d);
    while (const dirent* entry = ::readdir(d)) {
        pid_t const owner = ownerOf(entry->d_name);
        // A process that lives, also one of another user (EPERM), keeps
        // its temporaries; only a gone one's are left over.
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(d);
}

} // namespace hx
