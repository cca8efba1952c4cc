// Threads of one process share the profile state: writes from several
// threads at once all land, and readers never see a half-updated profile.
#include "ProfileFixture.h"

#include "tests/support/TemporaryPrefix.h"

#include <halvix/profile.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The host (trace settings, the user profile) looks at a prefix of this
// test program's own, never at the user's.
hx::test::TemporaryPrefix s_prefix;

using ProfileThreads = ProfileFixture;

TEST_F(ProfileThreads, ConcurrentWritersAndReadersLoseNothing)
{
    HINI const hini = PrfOpenProfile(0, m_file.c_str());
    ASSERT_NE(hini, 0u);
    constexpr int Writers = 3;
    constexpr int Keys = 20;
    std::atomic<bool> badRead { false };
    std::atomic<int> writersDone { 0 };
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&, w] {
            // Each writer opens its own handle on the same file.
            HINI const own = PrfOpenProfile(0, m_file.c_str());
            for (int k = 0; k < Keys; ++k) {
                std::string const key = "w" + std::to_string(w) + "k" + std::to_string(k);
                PrfWriteProfileString(own, "App", key.c_str(), "value");
            }
            PrfCloseProfile(own);
            writersDone.fetch_add(1, std::memory_order_relaxed);
        });
    }
    threads.emplace_back([&] {
        while (writersDone.load(std::memory_order_relaxed) < Writers) {
            char buffer[16];
            ULONG n = PrfQueryProfileString(hini, "App", "w0k0", "", buffer, sizeof buffer);
            if (n != 0 && n != 1 && std::string(buffer) != "value")
                badRead = true;
        }
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(badRead);
    for (int w = 0; w < Writers; ++w) {
        for (int k = 0; k < Keys; ++k) {
            std::string const key = "w" + std::to_string(w) + "k" + std::to_string(k);
            SCOPED_TRACE(key);
            ULONG size = 0;
            EXPECT_TRUE(PrfQueryProfileSize(hini, "App", key.c_str(), &size));
        }
    }
    PrfCloseProfile(hini);
}

} // namespace
