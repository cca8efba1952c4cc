// Who may change a prefix: nobody but its user (and root), neither in it
// nor above it. The group database is read from files of the test's own,
// so that a group with another member exists without touching the machine.
#include "host/kernel/GroupDatabase.h"
#include <halvix/host/Prefix.h>

#include "PrefixDirFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Group and user lines around the user's own ids: the group of the
// user's files (its effective group) is "team" in each.
struct Database {
    const char* what;
    std::string group; // the line of the user's group
    std::string passwd; // user lines
    bool othersInGroup;
};

std::vector<Database> databases()
{
    std::string const uid = std::to_string(::geteuid());
    std::string const gid = std::to_string(::getegid());
    std::string const otherId = std::to_string(::geteuid() + 4242);
    std::string const me = "me:x:" + uid + ":" + gid + "::/:/bin/sh\n";
    std::string const meElsewhere = "me:x:" + uid + ":" + otherId + "::/:/bin/sh\n";
    return {
        { "a private group of the user", "team:x:" + gid + ":\n", me, false },
        { "a private group that lists the user", "team:x:" + gid + ":me\n", me, false },
        { "another user's primary group too", "team:x:" + gid + ":\n",
            me + "mallory:x:" + otherId + ":" + gid + "::/:/bin/sh\n", true },
        { "another user listed", "team:x:" + gid + ":me,mallory\n",
            meElsewhere + "mallory:x:" + otherId + ":" + otherId + "::/:/bin/sh\n", true },
        { "a listed name nobody has", "team:x:" + gid + ":ghost\n", me, true },
        { "a group the database does not know", "other:x:" + otherId + ":\n", me, true },
    };
}

class PrefixTrustTest : public PrefixDirFixture {
protected:
    void useDatabase(const Database& db)
    {
        hx::test::writeFile(m_dir / "db" / "group", db.group);
        hx::test::writeFile(m_dir / "db" / "passwd", db.passwd);
        hx::GroupDatabase::instance().useFiles(m_dir / "db" / "group", m_dir / "db" / "passwd");
    }
    void useDatabase(bool othersInGroup)
    {
        for (const Database& db : databases())
            if (db.othersInGroup == othersInGroup)
                return useDatabase(db);
    }
    void TearDown() override { hx::GroupDatabase::instance().useFiles({}, {}); }

    // Makes a prefix the first time, then opens it again as a later
    // program would, after `change`; the refusal line, or "" when used.
    std::string reopenAfter(const fs::path& prefix, const std::function<void()>& change)
    {
        {
            hx::Prefix first(prefix);
            EXPECT_TRUE(first.usable()) << first.problem();
        }
        change();
        ::testing::internal::CaptureStderr();
        hx::Prefix again(prefix);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(again.usable(), err.empty()) << err;
        if (!again.usable()) {
            EXPECT_EQ(err, again.problem() + "\n");
            EXPECT_FALSE(again.runtimeDirSafe());
            EXPECT_EQ(again.setting("System", "BootDrive", "none"), "none");
        }
        return err;
    }
};

TEST_F(PrefixTrustTest, AGroupCountsAsWritersOnlyWithAMemberOtherThanTheUser)
{
    for (const Database& db : databases()) {
        SCOPED_TRACE(db.what);
        useDatabase(db);
        EXPECT_EQ(hx::GroupDatabase::instance().hasOtherMember(::getegid(), ::geteuid()), db.othersInGroup);
    }
}

// The prefix and what steers everything in it (drives/, system.ini,
// user.ini) are refused when others can write them; what is inside the
// drives is the user's own and is not judged.
TEST_F(PrefixTrustTest, WhatOthersCanWriteIsRefusedWithOneLine)
{
    struct Case {
        const char* entry; // relative to the prefix; "" for the prefix itself
        mode_t mode;
        bool othersInGroup;
        const char* reason; // nullptr: accepted
    };
    const Case cases[] = {
        { "", 0770, true, "is writable by its group, which has members other than you" },
        { "", 0775, false, nullptr },
        { "drives", 0770, true, "is writable by its group" },
        { "drives", 0757, false, "is writable by every user" },
        { "drives", 0775, false, nullptr },
        { "system.ini", 0660, true, "is writable by its group" },
        { "system.ini", 0646, false, "is writable by every user" },
        { "system.ini", 0664, false, nullptr },
        { "user.ini", 0660, true, "is writable by its group" },
        { "user.ini", 0666, false, "is writable by every user" },
        { "user.ini", 0664, false, nullptr },
        { "drives/C", 0777, true, nullptr },
        { "drives/C/CONFIG.SYS", 0666, true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.mode) + (c.othersInGroup ? " shared" : ""));
        useDatabase(c.othersInGroup);
        fs::path prefix = m_dir / ("p" + std::to_string(&c - cases));
        fs::path entry = *c.entry ? prefix / c.entry : prefix;
        std::string err = reopenAfter(prefix, [&] { ASSERT_EQ(::chmod(entry.c_str(), c.mode), 0); });
        if (!c.reason) {
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(entry.string() + " " + c.reason), std::string::npos) << err;
        EXPECT_NE(err.find("; not using it"), std::string::npos) << err;
    }
}

TEST_F(PrefixTrustTest, LinksAndOddEntriesInThePrefixAreRefused)
{
    useDatabase(false);
    struct Case {
        const char* entry;
        std::function<void(const fs::path& entry, const fs::path& scratch)> make;
        const char* reason;
    };
    const Case cases[] = {
        { "system.ini",
            [](const fs::path& e, const fs::path& scratch) {
                hx::test::writeFile(scratch / "elsewhere.ini", "[Objects]\n<A>=planted\n");
                fs::remove(e);
                fs::create_symlink(scratch / "elsewhere.ini", e);
            },
            "is a symbolic link" },
        { "user.ini",
            [](const fs::path& e, const fs::path& scratch) {
                hx::test::writeFile(scratch / "elsewhere.ini", "");
                fs::remove(e);
                fs::create_symlink(scratch / "elsewhere.ini", e);
            },
            "is a symbolic link" },
        { "drives",
            [](const fs::path& e, const fs::path& scratch) {
                fs::create_directories(scratch / "theirs" / "C");
                fs::rename(e, scratch / "old-drives");
                fs::create_directory_symlink(scratch / "theirs", e);
            },
            "is a symbolic link" },
        { "system.ini",
            [](const fs::path& e, const fs::path&) {
                fs::remove(e);
                ASSERT_EQ(::mkfifo(e.c_str(), 0600), 0);
            },
            "is not a regular file" },
        { "drives",
            [](const fs::path& e, const fs::path&) {
                fs::remove_all(e);
                hx::test::writeFile(e, "");
            },
            "is not a directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.reason);
        fs::path scratch = m_dir / ("s" + std::to_string(&c - cases));
        fs::path prefix = scratch / "prefix";
        std::string err = reopenAfter(prefix, [&] { c.make(prefix / c.entry, scratch); });
        EXPECT_NE(err.find((prefix / c.entry).string() + " " + c.reason), std::string::npos) << err;
    }
}

// Whoever can rename entries of a directory above the prefix can swap the
// prefix for a directory of theirs between our check and our use.
TEST_F(PrefixTrustTest, APrefixBelowADirectoryOthersCanWriteIsRefused)
{
    struct Case {
        const char* what;
        mode_t parent; // of m_dir/a/b (the prefix's parent)
        mode_t grandparent; // of m_dir/a
        bool othersInGroup;
        const char* refusedFor; // the directory named, relative to m_dir; nullptr: accepted
        uid_t parentOwner = ::geteuid(); // another needs root to hand it over
    };
    const Case cases[] = {
        { "parent open to all", 0777, 0700, false, "a/b" },
        { "grandparent open to all", 0700, 0777, false, "a" },
        { "parent open to its shared group", 0770, 0700, true, "a/b" },
        { "parent open to a private group", 0770, 0700, false, nullptr },
        { "sticky parent of the user", 01777, 0700, false, nullptr },
        { "parent read by all", 0755, 0755, false, nullptr },
        { "sticky parent of another user", 01777, 0700, false, "a/b", 12345 },
        { "parent of another user, closed to others", 0755, 0700, false, "a/b", 12345 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.parentOwner != ::geteuid() && ::geteuid() != 0)
            continue; // only root can hand a directory to another user
        useDatabase(c.othersInGroup);
        fs::remove_all(m_dir / "a");
        fs::create_directories(m_dir / "a" / "b" / "prefix");
        ASSERT_EQ(::chmod((m_dir / "a" / "b").c_str(), c.parent), 0);
        ASSERT_EQ(::chmod((m_dir / "a").c_str(), c.grandparent), 0);
        ASSERT_EQ(::chown((m_dir / "a" / "b").c_str(), c.parentOwner, static_cast<gid_t>(-1)), 0);
        ::testing::internal::CaptureStderr();
        hx::Prefix prefix(m_dir / "a" / "b" / "prefix");
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(prefix.usable(), c.refusedFor == nullptr) << err;
        if (!c.refusedFor) {
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("the prefix " + (m_dir / "a" / "b" / "prefix").string() + " is inside "
                      + (m_dir / c.refusedFor).string() + ", which"),
            std::string::npos)
            << err;
        EXPECT_FALSE(prefix.runtimeDirSafe());
        if (c.parent == 0777 || c.grandparent == 0777) {
            EXPECT_NE(err.find("vfat or CIFS"), std::string::npos) << err;
        }
    }
}

TEST_F(PrefixTrustTest, ALinkToThePrefixInADirectoryOthersCanWriteIsRefused)
{
    useDatabase(false);
    fs::create_directories(m_dir / "open");
    ASSERT_EQ(::chmod((m_dir / "open").c_str(), 0777), 0);
    fs::create_directories(m_dir / "mine" / "prefix");
    fs::create_directory_symlink(m_dir / "mine" / "prefix", m_dir / "open" / "prefix");
    ::testing::internal::CaptureStderr();
    hx::Prefix prefix(m_dir / "open" / "prefix");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(prefix.usable());
    EXPECT_NE(err.find("is inside " + (m_dir / "open").string() + ", which every user can write"), std::string::npos)
        << err;

    // The same link in a private directory is the owner's choice.
    fs::create_directories(m_dir / "private");
    fs::create_directory_symlink(m_dir / "mine" / "prefix", m_dir / "private" / "prefix");
    hx::Prefix linked(m_dir / "private" / "prefix");
    EXPECT_TRUE(linked.usable()) << linked.problem();
}

// A path is outside text: its bytes are quoted, and the line stays one line.
TEST_F(PrefixTrustTest, TheRefusalLineQuotesThePath)
{
    fs::path prefix = m_dir / "p\x1b[2J\nq\xff";
    fs::create_directories(prefix);
    ASSERT_EQ(::chmod(prefix.c_str(), 0777), 0);
    ::testing::internal::CaptureStderr();
    hx::Prefix refused(prefix);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refused.usable());
    EXPECT_NE(err.find((m_dir / "p\\x1B[2J\\x0Aq\\xFF is writable by every user").string()), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Whatever is renamed after the check, the prefix used is the one checked.
TEST_F(PrefixTrustTest, EverythingIsReachedThroughTheCheckedDirectory)
{
    hx::test::writeFile(root() / "system.ini", "[System]\nBootDrive=C\n[Objects]\n<A>=checked\n");
    hx::Prefix prefix(root());
    ASSERT_TRUE(prefix.usable()) << prefix.problem();
    hx::test::writeFile(root() / "drives" / "C" / "mine.txt", "checked");

    fs::rename(root(), m_dir / "moved");
    hx::test::writeFile(root() / "system.ini", "[System]\nBootDrive=C\n[Objects]\n<A>=planted\n");
    hx::test::writeFile(root() / "drives" / "C" / "mine.txt", "planted");
    hx::test::writeFile(root() / "user.ini", "planted");

    prefix.reload();
    EXPECT_EQ(prefix.setting("Objects", "<A>"), "checked");
    EXPECT_EQ(hx::test::readFile(prefix.driveDir('C') / "mine.txt"), "checked");
    hx::test::writeFile(prefix.entryPath("user.ini"), "through the held directory");
    EXPECT_EQ(hx::test::readFile(m_dir / "moved" / "user.ini"), "through the held directory");
    EXPECT_EQ(hx::test::readFile(root() / "user.ini"), "planted");
}

} // namespace
