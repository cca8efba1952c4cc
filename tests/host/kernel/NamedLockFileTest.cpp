// Lock files of the runtime directory that their last holder removes: the
// name goes with the last holder (or with a look that finds it free), and a
// lock is only ever taken on the file the name leads to now.
#include <halvix/host/NamedLockFile.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/RuntimeLock.h>

#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

hx::test::TemporaryPrefix s_prefix("hx-named-lock");

fs::path runFile(const std::string& name)
{
    return s_prefix.root() / "run" / name;
}

ino_t inodeOf(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t inodeOf(const fs::path& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(NamedLockFile, TheLastHolderOfARuntimeLockTakesItsFileWithIt)
{
    hx::Prefix::current();
    fs::path file = runFile("last-holder.lock");
    auto first = hx::RuntimeLock::holdShared("last-holder");
    auto second = hx::RuntimeLock::holdShared("last-holder");
    EXPECT_TRUE(fs::exists(file));
    first.reset();
    EXPECT_TRUE(fs::exists(file)) << "another holder still has it";
    EXPECT_TRUE(hx::RuntimeLock::heldNow("last-holder"));
    EXPECT_FALSE(hx::RuntimeLock::waitUntilFree("last-holder", 50ms));
    second.reset();
    EXPECT_FALSE(fs::exists(file)) << "the last holder left its lock file behind";
    EXPECT_FALSE(hx::RuntimeLock::heldNow("last-holder"));
}

TEST(NamedLockFile, ALookThatFindsALeftoverFreeRemovesIt)
{
    hx::Prefix::current();
    // As a holder killed before it could remove it would leave it.
    fs::path file = runFile("leftover.lock");
    {
        std::ofstream(file) << "";
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_TRUE(hx::RuntimeLock::waitUntilFree("leftover", 1s));
    EXPECT_FALSE(fs::exists(file));
}

TEST(NamedLockFile, ALockIsTakenOnTheFileTheNameLeadsToNow)
{
    hx::Prefix::current();
    fs::path file = runFile("renamed.lock");
    int holder = hx::lockNamedFile(file, LOCK_EX, true);
    ASSERT_GE(holder, 0);
    ino_t removed = inodeOf(holder);

    // A holder that leaves removes the name while it still holds the file;
    // a newcomer must lock a file of its own, not the removed one.
    hx::removeIfUnshared(holder, file);
    EXPECT_FALSE(fs::exists(file));
    int newcomer = hx::lockNamedFile(file, LOCK_EX | LOCK_NB, true);
    ASSERT_GE(newcomer, 0) << std::strerror(errno);
    EXPECT_EQ(inodeOf(newcomer), inodeOf(file));
    EXPECT_NE(inodeOf(newcomer), removed) << "locked the removed file";
    ::close(holder);

    // While the newcomer holds it, nobody else gets it, and it stays.
    errno = 0;
    EXPECT_EQ(hx::lockNamedFile(file, LOCK_EX | LOCK_NB, true), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    int shared = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(shared, 0);
    hx::removeIfUnshared(shared, file);
    EXPECT_TRUE(fs::exists(file)) << "removed while another held it";
    ::close(shared);
    ::close(newcomer);

    errno = 0;
    EXPECT_EQ(hx::lockNamedFile(runFile("missing.lock"), LOCK_SH, false), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
