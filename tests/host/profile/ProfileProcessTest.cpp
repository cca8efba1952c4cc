// Writers in several processes at once: every key of each survives, and a
// writer killed at any moment never leaves a half-written file.
#include "ProfileFixture.h"

#include "tests/support/Process.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/profile.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The host (trace settings, the user profile) looks at a prefix of this
// test program's own, never at the user's.
hx::test::TemporaryPrefix s_prefix;

class ProfileProcesses : public ProfileFixture {
protected:
    std::unique_ptr<hx::test::Process> spawnWriter(
        const std::string& prefix, int count, int valueBytes, const char* killAt = nullptr)
    {
        hx::test::ProcessOptions options;
        options.args = { hx::test::builtProgram("tests/host/profile/profile_writer").string(), m_file.string(), "App",
            prefix, std::to_string(count), std::to_string(valueBytes) };
        if (killAt)
            options.env.push_back(std::string("HALVIX_KILL_AT=") + killAt);
        options.stdoutTo = hx::test::StdOut::Inherit;
        options.stderrTo = hx::test::StdErr::Inherit;
        auto writer = std::make_unique<hx::test::Process>(options);
        EXPECT_TRUE(writer->started()) << writer->error();
        return writer;
    }
    // A writer takes well under a second; the limit keeps a hung one from
    // hanging the test.
    static hx::test::ExitStatus waitFor(hx::test::Process& writer) { return writer.wait(std::chrono::seconds(60)); }
};

TEST_F(ProfileProcesses, TwoWritersAtOnceLoseNoKey)
{
    constexpr int Keys = 40;
    auto first = spawnWriter("a", Keys, 16);
    auto second = spawnWriter("b", Keys, 16);
    ASSERT_TRUE(first->started() && second->started());
    ASSERT_EQ(waitFor(*first).code, 0);
    ASSERT_EQ(waitFor(*second).code, 0);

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
        auto writer = spawnWriter("r" + std::to_string(round) + "_", 200, 4000);
        ASSERT_TRUE(writer->started());
        ::usleep(20000 * (round + 1));
        writer->kill();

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
        auto writer = spawnWriter("k", 3, 10, killAt);
        ASSERT_TRUE(writer->started());
        ASSERT_EQ(waitFor(*writer).signal, SIGKILL) << "the writer died at the kill point";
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
    auto writer = spawnWriter("n", 1, 4);
    ASSERT_EQ(waitFor(*writer).code, 0);
    EXPECT_EQ(fileText(), old + "k0=aaaaaaaaaa\nn0=aaaa\n");
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

} // namespace
