// A reload on one thread while others read the record and its tables, as
// the reader thread does while the server and action windows run.
#include "ProfileFileFixture.h"

#include "tests/support/TemporaryPrefix.h"

#include "settings/Settings.h"

#include <atomic>
#include <thread>

namespace {

// The host (trace settings, the user profile) looks at a prefix of this
// test program's own, never at the user's.
hx::test::TemporaryPrefix s_prefix;

using SettingsThreads = ProfileFileFixture;

TEST_F(SettingsThreads, ReloadsAndRebuildsWhileOthersRead)
{
    Settings settings("Velmar", m_file.c_str());
    settings.buildTuningTables();
    settings.load();
    std::atomic<bool> done { false };
    std::atomic<bool> badValue { false };
    std::thread reader([&] {
        while (!done.load(std::memory_order_relaxed)) {
            std::uint8_t const func = settings.func;
            if (func < 1 || func > 4)
                badValue = true;
            if (settings.tuningValue(1, settings.touch) == 0)
                badValue = true;
            settings.effectiveSource();
            settings.takeStopReader();
        }
    });
    for (int i = 0; i < 20; ++i) {
        put("Velmar", "Func", i % 2 ? "M" : "V");
        settings.load();
        settings.requestStopReader();
        if (i % 5 == 0) {
            // "-i": a deleted application makes the next load a first run,
            // which rebuilds the tables on this thread.
            PrfWriteProfileString(m_hini, "Velmar", nullptr, nullptr);
            settings.load();
        }
    }
    done = true;
    reader.join();
    EXPECT_FALSE(badValue);
}

} // namespace
