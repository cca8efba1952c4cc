// The programs on a full filesystem: the prefix on a 1 MB tmpfs, filled,
// mounted in a mount namespace of this test's own. Every runtime file the
// programs map is refused with the disk-full error in one line; none of
// them dies of a signal.
#include "VelmarHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace velmar::test;
using namespace std::chrono_literals;

namespace {

// Runs the programs with a prefix that has no space left and checks their output and how they end.
// SetUp covers the prefix directory with a small tmpfs and fills it; child processes inherit the
// mount namespace, so the programs see the full disk while the rest of the system does not.
// TearDown lifts the mount before the harness is destroyed.
constexpr const char* DiskFull = "rc=112";

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a tmpfs in a mount namespace of the test's own needs root";
        if (::unshare(CLONE_NEWNS) != 0)
            GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
        // Nothing mounted here reaches the namespace the test came from.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        // Read before the mount, which hides the directory's own files, and written back before
        // the filler takes the remaining space.
        std::string const ini = hx::test::readFile(h.prefix() / "system.ini");
        ASSERT_EQ(::mount("tmpfs", h.prefix().c_str(), "tmpfs", 0, "size=1m,mode=0700"), 0) << std::strerror(errno);
        m_mounted = true;
        hx::test::writeFile(h.prefix() / "system.ini", ini);
        fill(h.prefix() / "filler");
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, hence the flag. The detach works even while a
        // server still uses the directory.
        if (m_mounted)
            ::umount2(h.prefix().c_str(), MNT_DETACH);
    }

    static void fill(const fs::path& path)
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) { }
        // Kept before close can change it; any error but ENOSPC would mean the writes stopped for
        // another reason than a full disk.
        int const error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
    }

    VelmarHarness h;
    bool m_mounted = false;
};

TEST_F(FullDisk, CommandsSayTheDiskIsFullInOneLineAndEndWithoutASignal)
{
    struct Case {
        bool halvix;
        std::vector<std::string> args;
        int code;
    };
    // Only the mouse command is expected to fail; -q and -i still end with 0 on a full disk.
    const Case cases[] = {
        { false, { "-q" }, 0 },
        { false, { "-i" }, 0 },
        { true, { "mouse", "move", "1", "1" }, 1 },
    };
    for (const Case& c : cases) {
        std::string shown = c.halvix ? "halvix" : "velmar";
        for (const std::string& a : c.args)
            shown += " " + a;
        SCOPED_TRACE(shown);
        std::string output;
        Exit e = c.halvix ? h.runHalvix(c.args, &output) : h.runVelmar(c.args, &output);
        ASSERT_TRUE(e.exited) << output;
        EXPECT_EQ(e.signal, 0) << output;
        EXPECT_EQ(e.code, c.code) << output;
        EXPECT_EQ(countOf(output, DiskFull), 1) << output;
        // Together with the count above, this shows that the refusal is the only line printed.
        EXPECT_EQ(countOf(output, "\n"), 1) << output;
    }
}

TEST_F(FullDisk, AServerStandsAloneAndRuns)
{
    // The server reports the refusal once and goes on running, where the mouse command gives up.
    pid_t pid = h.start({ "-h" });
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(h.waitForOutput(pid, "Velmar Mouse Driver Server for Halvix")) << h.outputOf(pid);
    EXPECT_EQ(countOf(h.outputOf(pid), DiskFull), 1) << h.outputOf(pid);
    EXPECT_TRUE(h.alive(pid)) << h.outputOf(pid);
}

} // namespace
