// Writers in several processes at once: every key of each survives, and a
// writer killed at any moment never leaves a half-written file.
#include "ProfileFixture.h"

#include "tests/support/TemporaryPrefix.h"

#include <halvix/profile.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The host (trace settings, the user profile) looks at a prefix of this
// test program's own, never at the user's.
hx::test::TemporaryPrefix s_prefix;

class ProfileProcesses : public ProfileFixture {
protected:
    pid_t spawnWriter(const std::string& prefix, int count, int valueBytes, const char* killAt = nullptr)
    {
        const char* buildDir = std::getenv("HX_BUILD_DIR");
        std::string const tool = std::string(buildDir ? buildDir : ".") + "/tests/host/profile/profile_writer";
        std::vector<std::string> args
            = { tool, m_file.string(), "App", prefix, std::to_string(count), std::to_string(valueBytes) };
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            environment.emplace_back(*e);
        if (killAt)
            environment.push_back(std::string("HALVIX_KILL_AT=") + killAt);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0) << tool;
        return pid;
    }
    static int waitFor(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(ProfileProcesses, TwoWritersAtOnceLoseNoKey)
{
    constexpr int Keys = 40;
    pid_t const first = spawnWriter("a", Keys, 16);
    pid_t const second = spawnWriter("b", Keys, 16);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    int const firstStatus = waitFor(first);
    int const secondStatus = waitFor(second);
    ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    ASSERT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);

    HINI const hini = PrfOpenProfile(0, m_file.c_str());
    for (const char* prefix : { "a", "b" }) {
        for (int i = 0; i < Keys; ++i) {
            std::string const key = prefix + std::to_string(i);
            SCOPED_TRACE(key);
            ULONG size = 0;
            EXPECT_TRUE(PrfQueryProfileSize(hini, "App", key.c_str(), &size));
            EXPECT_EQ(size, 17u);
        }
    }
    PrfCloseProfile(hini);
}

TEST_F(ProfileProcesses, AWriterKilledMidWayLeavesAWholeFile)
{
    // Large values make each rewrite long enough that a kill may land inside
    // one; wherever it lands, every key written before it must be whole.
    std::vector<std::string> survivors;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        pid_t const writer = spawnWriter("r" + std::to_string(round) + "_", 200, 4000);
        ASSERT_GT(writer, 0);
        ::usleep(20000 * (round + 1));
        ::kill(writer, SIGKILL);
        waitFor(writer);

        testing::internal::CaptureStderr();
        HINI const hini = PrfOpenProfile(0, m_file.c_str());
        std::vector<char> list(1 << 16);
        ULONG const n = PrfQueryProfileString(hini, "App", nullptr, nullptr, list.data(), ULONG(list.size()));
        std::vector<std::string> keys;
        for (ULONG at = 0; at < n && list[at]; at += ULONG(keys.back().size()) + 1)
            keys.emplace_back(list.data() + at);
        for (auto const& key : keys) {
            ULONG size = 0;
            PrfQueryProfileSize(hini, "App", key.c_str(), &size);
            EXPECT_EQ(size, 4001u) << key << " is whole";
        }
        PrfCloseProfile(hini);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no line of the file is broken";
        ASSERT_GE(keys.size(), survivors.size());
        EXPECT_TRUE(std::equal(survivors.begin(), survivors.end(), keys.begin())) << "earlier keys all survive";
        survivors = keys;
    }
}

// Killed at the named point between the whole write of the temporary file
// and its rename: the profile must hold exactly its old bytes, every time.
TEST_F(ProfileProcesses, AWriterKilledBeforeTheRenameLeavesTheOldBytes)
{
    const std::string old = "; kept as it is\n[App]\nold=value\n";
    writeFileText(old);
    std::filesystem::path const temporary = m_file.string() + ".tmp";
    for (const char* killAt : { "PrfReplace:1", "PrfReplace:2" }) {
        SCOPED_TRACE(killAt);
        pid_t const writer = spawnWriter("k", 3, 10, killAt);
        ASSERT_GT(writer, 0);
        int const status = waitFor(writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer died at the kill point";
        // It died with the new text written in full beside the profile.
        std::ifstream in(temporary, std::ios::binary);
        std::string const left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(left.find("k0=aaaaaaaaaa"), std::string::npos) << left;
        if (std::string(killAt) == "PrfReplace:1") {
            EXPECT_EQ(fileText(), old);
        } else {
            EXPECT_EQ(fileText(), old + "k0=aaaaaaaaaa\n");
        }
    }
    // The next writer neither trips over the leftover nor leaves one.
    pid_t const writer = spawnWriter("n", 1, 4);
    int const status = waitFor(writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fileText(), old + "k0=aaaaaaaaaa\nn0=aaaa\n");
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

} // namespace
