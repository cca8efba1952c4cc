// Who else belongs to a group. A directory or file its group may write is
// as open as the group is wide: with Debian's user-private groups (one
// group per user, umask 002) a 0775 home or a 0664 file can still be
// written by its owner alone, and refusing those would refuse most homes.
// So group write counts only when the group has a member other than the
// user: one named in the group's member list, or one whose primary group
// it is.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace hx {

class GroupDatabase {
public:
    static GroupDatabase& instance();

    // True when somebody other than the user `self` belongs to the group.
    // A group the database does not know counts as having others: nothing
    // tells us who is in it.
    bool hasOtherMember(gid_t group, uid_t self);

    // Reads the groups and users from files of /etc/group and /etc/passwd
    // form instead of the system's database (tests, which cannot add users
    // to the machine); empty paths go back to the system's.
    void useFiles(const std::filesystem::path& groupFile, const std::filesystem::path& passwdFile);

private:
    GroupDatabase() = default;
    bool lookUp(gid_t group, uid_t self) const;

    std::mutex m_mutex;
    std::filesystem::path m_groupFile;
    std::filesystem::path m_passwdFile;
    std::map<std::pair<gid_t, uid_t>, bool> m_known;
};

} // namespace hx
