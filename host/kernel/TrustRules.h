// What makes a directory or file of the prefix trustworthy: only the user
// (and root, who can write anything anyway) may change it, nor swap it by
// changing a directory above it. Whatever someone else could change in a
// prefix would be theirs to choose: the commands velmar runs, where a
// trace or a profile is written, which directory the drives are.
#pragma once

#include <sys/stat.h>

#include <string>

namespace hx {

class TrustRules {
public:
    // Why others than the user may write what st describes, as the end of
    // "the prefix P ..." ("is writable by every user ..."); empty when only
    // the user may. Group write counts when the group has other members.
    static std::string writableByOthers(const struct stat& st);

    // Why a directory above dirFd, up to the root, lets someone other than
    // the user and root rename what it holds (as the end of "the prefix P
    // ..."); empty when none does. A sticky directory of root or the user
    // is fine: there only an entry's owner may rename it. itselfToo judges
    // dirFd by the same rule (the directory that holds a link to the
    // prefix).
    static std::string ancestorProblem(int dirFd, bool itselfToo);

    // The reason with what a filesystem without Unix modes makes of it.
    static std::string withModelessNote(const std::string& reason);
};

} // namespace hx
