// Runs the built pelvor in a temporary prefix of its own: drives C: (the
// system drive, holding the log) and E: (the target), a payload directory
// as current directory, the program's standard input from a text or from a
// pseudo-terminal.
#pragma once

#include "installer/Payload.h"
#include "tests/support/LocalTime.h"
#include "tests/support/Process.h"
#include "tests/support/TemporaryDirectory.h"

#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelvor::test {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    // The signal that ended the process, 0 when it exited.
    int signal = 0;
    std::string output;
    // After a terminal session: echo and line editing are on again.
    bool terminalRestored = false;
};

// One step of a terminal session: wait until the output holds `waitFor`,
// then type `keys`.
struct TerminalStep {
    std::string waitFor;
    std::string keys;
};

using hx::test::localTime;

// The payload's names, as the installer must carry them.
inline constexpr const char* PayloadNames[] = { "PNTDD.SYS", "PNTDD2.SYS", "USBPNTDD.SYS", "DKSETUP.DLL",
    "DKSETRES.DLL", "DKPAIRPG.DLL", "DKPAIRRS.DLL", "PELVOR.HLP", "GEMEL.EXE" };
static_assert(std::size(PayloadNames) == pelvor::PayloadCount, "a name for every row of the payload table");

class PelvorHarness {
public:
    // Every payload file has this date unless a test changes it.
    static std::time_t payloadTime() { return localTime(2010, 6, 1, 10, 0, 0); }
    static std::time_t olderTime() { return localTime(2005, 1, 1, 8, 0, 0); }
    static std::time_t newerTime() { return localTime(2020, 1, 1, 9, 30, 0); }

    PelvorHarness();
    ~PelvorHarness();
    PelvorHarness(const PelvorHarness&) = delete;
    PelvorHarness& operator=(const PelvorHarness&) = delete;

    const fs::path& root() const { return m_root; }
    // The program that run() starts: the built pelvor unless a test says.
    const fs::path& binary() const { return m_binary; }
    void useBinary(const fs::path& binary) { m_binary = binary; }
    // The runs that follow may hold at most this many descriptors.
    void limitDescriptors(unsigned limit) { m_descriptorLimit = limit; }
    fs::path prefix() const { return m_root / "prefix"; }
    fs::path payload() const { return m_root / "payload"; }
    fs::path drive(char letter) const;
    fs::path logFile() const { return drive('C') / "HALVIX" / "pelvor.log"; }

    // The Linux path of a host path on one of the prefix's drives.
    fs::path onDrive(const std::string& hostPath) const;

    static void writeFile(
        const fs::path& path, const std::string& contents, std::optional<std::time_t> mtime = std::nullopt);
    static std::string readFile(const fs::path& path);
    void setSystem(const std::string& version, const std::string& revision);
    void writeConfigSys(const std::string& text);

    // Runs pelvor with standard input from `input` (possibly empty).
    RunResult run(const std::vector<std::string>& args, const std::string& input = {},
        const std::map<std::string, std::string>& env = {}) const;
    // Runs pelvor on a pseudo-terminal, going through the steps; the
    // session ends when the program does.
    RunResult runOnTerminal(
        const std::vector<std::string>& args, const std::vector<TerminalStep>& steps, int signalAfterSteps = 0) const;

    std::vector<std::string> logLines() const;
    std::vector<std::string> listLines(int number, char drive = 'E') const;

    // Every regular file below a directory with its contents.
    static std::map<std::string, std::string> snapshot(const fs::path& dir);

private:
    // The built pelvor with the arguments, in the payload directory, on
    // the prefix, with the test's faults unless `env` gives some.
    hx::test::ProcessOptions options(
        const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const;

    hx::test::TemporaryDirectory m_temp { "pelvor-test" };
    const fs::path& m_root = m_temp.path();
    fs::path m_binary;
    unsigned m_descriptorLimit = 0; // 0: as the test's own
};

std::vector<std::string> splitLines(const std::string& text);

} // namespace pelvor::test
