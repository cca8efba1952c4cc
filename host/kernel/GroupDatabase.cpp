/*
 * Decides whether a group has a member besides a given user, and remembers the answer for each
 * pair of group and user. A new question reads the group's entry first, then the users, from the
 * system's database or from the files set in its place, and compares them by primary group and by
 * listed name. A group that is not found, or a listed name without a user entry, counts as
 * somebody else. One mutex covers the remembered answers, the file paths and the lookup itself.
 */
#include "GroupDatabase.h"

#include <grp.h>
#include <pwd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace hx {

namespace {

struct User {
    std::string name;
    uid_t uid;
    gid_t gid;
};

struct Group {
    bool found = false;
    std::vector<std::string> members;
};

using FileCloser = int (*)(FILE*);

// The users with the group as their primary one, and the uid of each name
// the member list may give.
std::vector<User> readUsers(const std::filesystem::path& file)
{
    std::vector<User> users;
    if (file.empty()) {
        // getpwent keeps its place in the process: nobody else here walks it.
        ::setpwent();
        // The next call may overwrite the entry, so the name is copied at once.
        while (const passwd* pw = ::getpwent())
            users.push_back({ pw->pw_name, pw->pw_uid, pw->pw_gid });
        ::endpwent();
        return users;
    }
    std::unique_ptr<FILE, FileCloser> in(std::fopen(file.c_str(), "re"), &std::fclose);
    if (!in)
        return users;
    while (const passwd* pw = ::fgetpwent(in.get()))
        users.push_back({ pw->pw_name, pw->pw_uid, pw->pw_gid });
    return users;
}

void takeMembers(const group* gr, Group* out)
{
    out->found = true;
    for (char** member = gr->gr_mem; member && *member; ++member)
        out->members.emplace_back(*member);
}

Group readGroup(const std::filesystem::path& file, gid_t gid)
{
    Group out;
    if (file.empty()) {
        if (const group* gr = ::getgrgid(gid))
            takeMembers(gr, &out);
        return out;
    }
    std::unique_ptr<FILE, FileCloser> in(std::fopen(file.c_str(), "re"), &std::fclose);
    if (!in)
        return out;
    while (const group* gr = ::fgetgrent(in.get())) {
        if (gr->gr_gid == gid) {
            takeMembers(gr, &out);
            break;
        }
    }
    return out;
}

} // namespace

GroupDatabase& GroupDatabase::instance()
{
    // Never destroyed: a prefix may be checked while the process exits.
    static GroupDatabase* database = new GroupDatabase;
    return *database;
}

bool GroupDatabase::hasOtherMember(gid_t group, uid_t self)
{
    // Held through the lookup too, since the database calls share one position and one result
    // buffer in the process.
    std::lock_guard lock(m_mutex);
    auto found = m_known.find({ group, self });
    if (found != m_known.end())
        return found->second;
    bool others = lookUp(group, self);
    m_known[{ group, self }] = others;
    return others;
}

void GroupDatabase::useFiles(const std::filesystem::path& groupFile, const std::filesystem::path& passwdFile)
{
    std::lock_guard lock(m_mutex);
    m_groupFile = groupFile;
    m_passwdFile = passwdFile;
    // Answers drawn from the previous files must not outlive the switch.
    m_known.clear();
}

bool GroupDatabase::lookUp(gid_t gid, uid_t self) const
{
    Group group = readGroup(m_groupFile, gid);
    // A group file that cannot be opened also ends here.
    if (!group.found)
        return true;
    std::vector<User> users = readUsers(m_passwdFile);
    for (const User& user : users) {
        // For group 1000 and self 1000, a user 1001 with primary group 1000 answers true, while
        // the user's own entry is passed over.
        if (user.gid == gid && user.uid != self)
            return true;
    }
    for (const std::string& member : group.members) {
        // A listed name we cannot place is somebody, and not provably us.
        bool isSelf = false;
        bool known = false;
        for (const User& user : users) {
            if (user.name == member) {
                known = true;
                // A name may occur in several entries; one with our uid is enough.
                isSelf = isSelf || user.uid == self;
            }
        }
        if (!known || !isSelf)
            return true;
    }
    return false;
}

} // namespace hx
