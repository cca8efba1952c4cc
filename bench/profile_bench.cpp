// Queries on a large profile, as a settings load makes some forty of them:
// the profile calls (parsed index, a stat per query to see changes on disk),
// while the file stays as it is and once it changed on disk (one parse
// more), beside a baseline that parses the text once into a plain map and
// looks the forty keys up there.
#include "tests/support/TemporaryDirectory.h"

#include "tests/support/TemporaryPrefix.h"
#include <halvix/profile.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// The same forty queries after the file changed on disk: the index is made
// again once, by the first of them.
void BM_FortyQueriesAfterAChange(benchmark::State& state)
{
    LargeProfile& large = profile();
    char buffer[64];
    long second = 1;
    for (auto _ : state) {
        state.PauseTiming();
        timespec times[2] = { { second, 0 }, { second, 0 } };
        ++second;
        ::utimensat(AT_FDCWD, large.file.c_str(), times, 0);
        state.ResumeTiming();
        for (int k = 0; k < 40; ++k) {
            std::string const key = "Key" + std::to_string(k);
            benchmark::DoNotOptimize(
                PrfQueryProfileString(large.hini, "App25", key.c_str(), "", buffer, sizeof buffer));
        }
    }
}
BENCHMARK(BM_FortyQueriesAfterAChange);

using PlainProfile = std::map<std::string, std::map<std::string, std::string>>;

// "[App]" and "Key=value" lines, nothing else of the format.
PlainProfile parsePlain(const std::string& text)
{
    PlainProfile result;
    std::map<std::string, std::string>* app = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            app = &result[line.substr(1, line.size() - 2)];
        } else if (auto eq = line.find('='); app && eq != std::string::npos) {
            (*app)[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return result;
}

// The baseline: one parse of the text into a plain map, then forty look-ups.
void BM_OneParseIntoAMapAndFortyLookups(benchmark::State& state)
{
    LargeProfile& large = profile();
    for (auto _ : state) {
        PlainProfile const plain = parsePlain(large.text);
        const auto& app = plain.at("App25");
        for (int k = 0; k < 40; ++k)
            benchmark::DoNotOptimize(app.find("Key" + std::to_string(k)));
    }
}
BENCHMARK(BM_OneParseIntoAMapAndFortyLookups);

} // namespace

BENCHMARK_MAIN();
