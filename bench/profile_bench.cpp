// Queries on a large profile, as a settings load makes some forty of them:
// the profile calls (parsed index, a stat per query to see changes on disk)
// beside a baseline that parses the file's text for every query.
#include "tests/support/TemporaryDirectory.h"
#include "host/profile/ProfileData.h"

#include "tests/support/TemporaryPrefix.h"
#include <halvix/profile.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The host looks at a prefix of the benchmark's own.
hx::test::TemporaryPrefix s_prefix;

constexpr int Applications = 50;
constexpr int KeysPerApplication = 40;

struct LargeProfile {
    LargeProfile()
    {
        file = dir.path() / "large.ini";
        std::ofstream out(file);
        for (int a = 0; a < Applications; ++a) {
            out << "[App" << a << "]\n";
            for (int k = 0; k < KeysPerApplication; ++k)
                out << "Key" << k << "=value number " << k << "\n";
        }
        out.close();
        std::ifstream in(file);
        std::stringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
        hini = PrfOpenProfile(0, file.c_str());
    }
    ~LargeProfile() { PrfCloseProfile(hini); }
    hx::test::TemporaryDirectory dir { "hx-profile-bench" };
    std::filesystem::path file;
    std::string text;
    HINI hini = 0;
};

LargeProfile& profile()
{
    static LargeProfile large;
    return large;
}

void BM_FortyQueriesThroughTheIndex(benchmark::State& state)
{
    LargeProfile& large = profile();
    char buffer[64];
    for (auto _ : state) {
        for (int k = 0; k < 40; ++k) {
            std::string const key = "Key" + std::to_string(k);
            benchmark::DoNotOptimize(
                PrfQueryProfileString(large.hini, "App25", key.c_str(), "", buffer, sizeof buffer));
        }
    }
}
BENCHMARK(BM_FortyQueriesThroughTheIndex);

void BM_FortyQueriesParsingEachTime(benchmark::State& state)
{
    LargeProfile& large = profile();
    for (auto _ : state) {
        for (int k = 0; k < 40; ++k) {
            hx::ProfileData const data = hx::ProfileData::parse(large.text, nullptr);
            benchmark::DoNotOptimize(data.find("App25", "Key" + std::to_string(k)));
        }
    }
}
BENCHMARK(BM_FortyQueriesParsingEachTime);

} // namespace

BENCHMARK_MAIN();
