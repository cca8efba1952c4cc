// The lock file run/share/<dev>-<ino> of one file, and where its locks lie.
//
// Every process that has the lock file open holds its presence byte shared,
// from before it takes any share until it closes the file. The last one to
// close it, finding the presence byte free to take exclusively, removes the
// name; one that opened the name just before checks, once it holds the
// presence byte, that the name still leads to its file, and opens it anew
// if not. So lock files go with the last process that used them, unless it
// was killed, and no two processes ever lock different files of one name.
#pragma once

#include <sys/types.h>

namespace hx {

class ShareLockFile {
public:
    // The read region [0, Span) and the write region [Span, 2 Span), see
    // ShareBytes.h; pids stay below Span.
    static constexpr off_t Span = off_t(1) << 22;
    static constexpr off_t GuardByte = 2 * Span;
    static constexpr off_t PresenceByte = GuardByte + 1;

    // The descriptor of the file's lock file in the directory dirFd, its
    // presence byte held; -1 with errno set.
    static int open(int dirFd, dev_t dev, ino_t ino);
    // Closes it, removing the name when no other process has it open.
    static void close(int dirFd, dev_t dev, ino_t ino, int fd);

private:
    struct Name {
        char text[64];
    };
    static Name nameOf(dev_t dev, ino_t ino);
    static bool setPresence(int fd, short type, bool wait);
};

} // namespace hx
