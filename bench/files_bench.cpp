// The file calls beside the raw Linux calls they stand on, on a drive
// directory of 10,000 files: DosOpen+DosClose of an existing file against
// open+close, and DosFindFirst of one exact name against stat (and against
// the directory scan that a name in another case costs).
#include "tests/support/TemporaryPrefix.h"
#include <halvix/files.h>
#include <halvix/host/Prefix.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Times Halvix and Linux file calls on one probe file, FILE05000.DAT, in a directory that main
// fills before the benchmarks run. The path helpers build their strings on first use and keep
// them, so formatting stays out of nearly every timed iteration. Loops that open a handle close it
// in the same iteration, so handles don't pile up.
constexpr int FileCount = 10000;

fs::path g_dir;

std::string fileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "FILE%05d.DAT", i);
    return name;
}

const std::string& probeName()
{
    // 10000 / 2 picks FILE05000.DAT. The two other-case benchmarks spell that name out in lower
    // case, so a new FileCount means changing their literals too.
    static const std::string name = fileName(FileCount / 2);
    return name;
}

const std::string& hostPath()
{
    static const std::string path = "C:\\BENCH\\" + probeName();
    return path;
}

const std::string& linuxPath()
{
    // Captures g_dir at the first call and never again, so makeDrive must have set it by then.
    static const std::string path = (g_dir / probeName()).string();
    return path;
}

void makeDrive()
{
    // Static, so the prefix object outlives this function and lasts through the benchmarks.
    static const hx::test::TemporaryPrefix prefix("hx-files-bench");
    g_dir = prefix.root() / "drives" / "C" / "BENCH";
    fs::create_directories(g_dir);
    // Each file holds its own index as text, so the probe is the four bytes "5000".
    for (int i = 0; i < FileCount; ++i)
        std::ofstream(g_dir / fileName(i)) << i;
    hx::Prefix::current();
}

void BM_DosOpenClose(benchmark::State& state)
{
    for (auto _ : state) {
        HFILE hf = 0;
        ULONG action = 0;
        // With no create action given, a missing file makes the call fail instead of being
        // created.
        APIRET rc = DosOpen(hostPath().c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
            OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr);
        // DosClose runs only after a successful open, and its time counts too.
        if (rc != NO_ERROR || DosClose(hf) != NO_ERROR) {
            state.SkipWithError("DosOpen failed");
            break;
        }
    }
}
BENCHMARK(BM_DosOpenClose);

void BM_PosixOpenClose(benchmark::State& state)
{
    for (auto _ : state) {
        // O_CLOEXEC mirrors OPEN_FLAGS_NOINHERIT above, so both sides ask for a handle children
        // don't inherit.
        int fd = ::open(linuxPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        ::close(fd);
    }
}
BENCHMARK(BM_PosixOpenClose);

void BM_DosFindFirstExact(benchmark::State& state)
{
    for (auto _ : state) {
        // Reset in each iteration, because the call replaces HDIR_CREATE with the handle it made;
        // count is likewise both input and output.
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        APIRET rc = DosFindFirst(hostPath().c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD);
        if (rc != NO_ERROR || DosFindClose(hdir) != NO_ERROR) {
            state.SkipWithError("DosFindFirst failed");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_DosFindFirstExact);

void BM_PosixStat(benchmark::State& state)
{
    for (auto _ : state) {
        struct stat st;
        if (::stat(linuxPath().c_str(), &st) != 0) {
            state.SkipWithError("stat failed");
            break;
        }
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_PosixStat);

// A name in another case than on disk: the host scans the directory.
void BM_DosFindFirstOtherCase(benchmark::State& state)
{
    std::string lower = "C:\\bench\\file05000.dat";
    for (auto _ : state) {
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        APIRET rc = DosFindFirst(lower.c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD);
        if (rc != NO_ERROR || DosFindClose(hdir) != NO_ERROR) {
            state.SkipWithError("DosFindFirst failed");
            break;
        }
    }
}
BENCHMARK(BM_DosFindFirstOtherCase);

void BM_PosixScanIgnoringCase(benchmark::State& state)
{
    for (auto _ : state) {
        DIR* d = ::opendir(g_dir.c_str());
        bool found = false;
        // Reads on after a match, so each iteration pays for the whole directory.
        while (const dirent* entry = ::readdir(d))
            found |= ::strcasecmp(entry->d_name, "file05000.dat") == 0;
        ::closedir(d);
        struct stat st;
        found = found && ::stat(linuxPath().c_str(), &st) == 0;
        if (!found) {
            state.SkipWithError("scan failed");
            break;
        }
    }
}
BENCHMARK(BM_PosixScanIgnoringCase);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, since they expect the files to exist.
    makeDrive();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
