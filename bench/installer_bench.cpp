// A remote install of every payload file, each replacing an installed
// copy with a numbered backup, onto a drive whose CONFIG.SYS has 10,000
// lines and whose PATH names 100 directories; beside it a shell script
// that makes the same copies with cp --backup=numbered. Each iteration
// starts from a fresh copy of the drive (outside the timing).
//
// Run from the build directory: bench/installer_bench
#include "tests/support/Process.h"
#include "tests/support/TemporaryDirectory.h"
#include "installer/ConfigText.h"
#include "installer/Payload.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <unistd.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;

// Where the payload files are installed on the drive (relative to E:\):
// each once, the program also in a PATH directory.
struct Place {
    const char* name;
    const char* path;
};
const Place Installed[] = { { "PNTDD.SYS", "DRIVERS/PNTDD.SYS" }, { "PNTDD2.SYS", "HALVIX/BOOT/PNTDD2.SYS" },
    { "USBPNTDD.SYS", "HALVIX/BOOT/USBPNTDD.SYS" }, { "DKSETUP.DLL", "HALVIX/DLL/DKSETUP.DLL" },
    { "DKSETRES.DLL", "HALVIX/DLL/DKSETRES.DLL" }, { "DKPAIRPG.DLL", "HALVIX/DLL/DKPAIRPG.DLL" },
    { "DKPAIRRS.DLL", "HALVIX/DLL/DKPAIRRS.DLL" }, { "PELVOR.HLP", "HALVIX/HELP/PELVOR.HLP" },
    { "GEMEL.EXE", "P050/GEMEL.EXE" }, { "GEMEL.EXE", "HALVIX/GEMEL.EXE" } };
static_assert(std::size(Installed) == pelvor::PayloadCount + 1);

void writeFile(const fs::path& path, const std::string& text, std::time_t mtime)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    utimbuf times { mtime, mtime };
    utime(path.c_str(), &times);
}

std::string configSys()
{
    std::string text = "DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\n";
    for (int i = 0; i < 9998; ++i)
        text += "REM line " + std::to_string(i) + " of a long boot configuration\r\n";
    text += "SET PATH=";
    for (int i = 0; i < 100; ++i) {
        char dir[16];
        std::snprintf(dir, sizeof dir, "E:\\P%03d;", i);
        text += dir;
    }
    return text + "\r\n";
}

class Site {
public:
    Site()
    {
        fs::create_directories(m_root / "prefix/drives/C/HALVIX");
        std::ofstream(m_root / "prefix/system.ini") << "[System]\nBootDrive=C\nVersion=20.45\nRevision=9.29\n";
        const std::time_t now = std::time(nullptr);
        for (const pelvor::PayloadRow& row : pelvor::PayloadRows)
            writeFile(m_root / "payload" / row.name, std::string(4096, 'n'), now);
        fs::path drive = m_root / "template";
        writeFile(drive / "CONFIG.SYS", configSys(), now);
        for (int i = 0; i < 100; ++i) {
            char dir[8];
            std::snprintf(dir, sizeof dir, "P%03d", i);
            fs::create_directories(drive / dir);
        }
        for (const Place& place : Installed)
            writeFile(drive / place.path, std::string(4096, 'o'), now - 86400 * 365);
        writeFile(drive / "R.RSP", "DRIVE = E:\n", now);
        std::ofstream script(m_root / "copy.sh");
        script << "#!/bin/sh\n";
        for (const Place& place : Installed)
            script << "cp --backup=numbered " << (m_root / "payload" / place.name) << ' '
                   << (m_root / "prefix/drives/E" / place.path) << '\n';
        script.close();
        fs::permissions(m_root / "copy.sh", fs::perms::owner_all);
    }

    void freshDrive() const
    {
        fs::remove_all(m_root / "prefix/drives/E");
        fs::copy(m_root / "template", m_root / "prefix/drives/E", fs::copy_options::recursive);
        fs::remove(m_root / "prefix/drives/C/HALVIX/pelvor.log");
    }

    int run(const std::vector<std::string>& command) const
    {
        hx::test::ProcessOptions options;
        options.args = command;
        options.cwd = m_root / "payload";
        options.env = { "HALVIX_PREFIX=" + (m_root / "prefix").string() };
        options.stdinFrom = hx::test::StdIn::Inherit;
        options.stdoutTo = hx::test::StdOut::Null;
        options.stderrTo = hx::test::StdErr::Inherit;
        return hx::test::runProcess(options, std::chrono::minutes(2)).status.code;
    }

    const fs::path& root() const { return m_root; }

private:
    hx::test::TemporaryDirectory m_temp { "pelvor-bench" };
    const fs::path& m_root = m_temp.path();
};

fs::path pelvorBinary()
{
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "installer" / "main" / "pelvor";
}

void timeRuns(benchmark::State& state, const std::function<std::vector<std::string>(const Site&)>& commandFor)
{
    Site site;
    const std::vector<std::string> command = commandFor(site);
    for (auto _ : state) {
        state.PauseTiming();
        site.freshDrive();
        state.ResumeTiming();
        if (site.run(command) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
}

void BM_PelvorRemoteInstall(benchmark::State& state)
{
    timeRuns(state, [](const Site&) {
        return std::vector<std::string> { pelvorBinary().string(), "/x", "/r:E:\\R.RSP" };
    });
}
// A fixed count: the untimed fresh copy of the drive would otherwise make
// the library run thousands of iterations.
BENCHMARK(BM_PelvorRemoteInstall)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_BaselineCpBackupNumbered(benchmark::State& state)
{
    timeRuns(state, [](const Site& site) {
        return std::vector<std::string> { "/bin/sh", (site.root() / "copy.sh").string() };
    });
}
BENCHMARK(BM_BaselineCpBackupNumbered)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// The part of the scan that grows with the file: the DEVICE= lines of a
// 10,000-line CONFIG.SYS, beside a plain search for the pattern line by line.
void BM_DeviceLineScan(benchmark::State& state)
{
    const std::string text = configSys();
    for (auto _ : state) {
        int found = 0;
        pelvor::forEachDevicePath(text, "PNTDD.SYS", [&](const std::string&) { return ++found, true; });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DeviceLineScan)->Unit(benchmark::kMicrosecond);

void BM_BaselineLineFind(benchmark::State& state)
{
    const std::string text = configSys();
    for (auto _ : state) {
        int found = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
            found += line.starts_with("DEVICE") && line.find("\\PNTDD.SYS") != std::string_view::npos;
            pos = end == std::string::npos ? text.size() : end + 1;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BaselineLineFind)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
