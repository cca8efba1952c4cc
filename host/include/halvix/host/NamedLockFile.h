// A lock file of the runtime directory that its last holder removes, so
// that a clean exit leaves no lock files behind. The name only stands for
// a lock while it names the file locked: whoever takes the lock checks,
// after taking it, that the name still leads to that file (a holder that
// left may have removed it in between) and otherwise tries again with the
// file the name now leads to.
#pragma once

#include <filesystem>

namespace hx {

// Opens path (made 0600 when create and missing; never through a link) and
// takes operation (flock: LOCK_SH or LOCK_EX, with LOCK_NB to not wait) on
// the file the name leads to. Returns the descriptor, or -1 with errno:
// EWOULDBLOCK when LOCK_NB and someone else holds it, ENOENT when missing
// and not create, EACCES when the file is not ours alone.
int lockNamedFile(const std::filesystem::path& path, int operation, bool create);

// Removes the name while fd still holds it, when nobody else holds the
// file; the caller closes fd afterwards. A shared lock held by fd may be
// given up on the way.
void removeIfUnshared(int fd, const std::filesystem::path& path);

} // namespace hx
