/*
 * Builds a directory tree that stands for the host's drives, runs the pelvor program on it and
 * collects its exit status and output. The constructor lays out a complete starting state, which a
 * test may change before it starts a run. Both ways of running share one set of process options;
 * they differ in whether input comes as a text or is typed on a pseudo-terminal once the expected
 * output appears. The tree lasts as long as the harness, so a later run finds what an earlier one
 * left, and the reading methods look at the drives directly.
 */
#include "PelvorHarness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utime.h>

namespace pelvor::test {

namespace {

// Far beyond what a run takes on a loaded machine: the limit only keeps a
// hung pelvor from hanging the test.
constexpr std::chrono::seconds RunLimit { 60 };

fs::path pelvorBinary()
{
    // Without the variable the path is relative to the test's current directory.
    const char* build = std::getenv("HX_BUILD_DIR");
    return fs::path(build ? build : ".") / "installer" / "main" / "pelvor";
}

// Reads what the terminal has for up to `timeoutMs`; false at its end.
bool readSome(int fd, std::string& output, int timeoutMs)
{
    pollfd pfd { fd, POLLIN, 0 };
    // A timeout and a failed poll both count as "nothing yet", so a caller that loops on this
    // needs a deadline of its own.
    if (poll(&pfd, 1, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Once the program's side is closed, Linux reports an error on the master instead of an end of
    // file, so every read error but an interrupted call means the end.
    if (n <= 0)
        return n < 0 && errno == EINTR;
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool singleKeyMode(int master)
{
    termios mode {};
    // The master reports the settings of the terminal that the program changes. Both flags have to
    // be off; a failed query counts as not yet in single-key mode.
    return tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ECHO | ICANON)) == 0;
}

} // namespace

std::vector<std::string> splitLines(const std::string& text)
{
    // A line feed at the end of the text adds no empty line, but empty lines in between are kept:
    // "a\n\nb\n" gives "a", "" and "b".
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

PelvorHarness::PelvorHarness()
    : m_binary(pelvorBinary())
{
    fs::create_directory(prefix());
    fs::permissions(prefix(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(drive('C') / "HALVIX");
    for (const char* dir : { "HALVIX/BOOT", "HALVIX/DLL", "HALVIX/HELP", "DRIVERS", "TOOLS" })
        fs::create_directories(drive('E') / dir);
    fs::create_directories(payload());
    setSystem("20.45", "9.29");
    // The contents name the file and begin with "new", so a test can tell an installed payload
    // file from whatever stood there before.
    for (const char* name : PayloadNames)
        writeFile(payload() / name, std::string("new ") + name + "\n", payloadTime());
    writeConfigSys("DEVICE=E:\\DRIVERS\\PNTDD.SYS /P\r\nSET PATH=E:\\HALVIX;E:\\TOOLS\r\n");
}

PelvorHarness::~PelvorHarness() = default;

fs::path PelvorHarness::drive(char letter) const
{
    return prefix() / "drives" / std::string(1, letter);
}

fs::path PelvorHarness::onDrive(const std::string& hostPath) const
{
    // Needs a full path with its drive: the letter picks the directory and the next two characters
    // are skipped unread. "E:\HALVIX\BOOT" becomes drives/E/HALVIX/BOOT under the prefix. A
    // shorter text than "E:\" throws.
    fs::path path = drive(hostPath.at(0));
    std::string rest = hostPath.substr(3);
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('\\', start);
        path /= rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return path;
}

void PelvorHarness::writeFile(const fs::path& path, const std::string& contents, std::optional<std::time_t> mtime)
{
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement. The date must be set after that,
    // or the write would replace it with the current time.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    if (mtime) {
        utimbuf times { *mtime, *mtime };
        utime(path.c_str(), &times);
    }
}

std::string PelvorHarness::readFile(const fs::path& path)
{
    // A file that cannot be opened reads as empty text, so a missing log or list gives no lines,
    // not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void PelvorHarness::setSystem(const std::string& version, const std::string& revision)
{
    writeFile(prefix() / "system.ini",
        "[System]\nBootDrive=C\nVersion=" + version + "\nRevision=" + revision + "\nBeepDelay=0\n");
}

void PelvorHarness::writeConfigSys(const std::string& text)
{
    writeFile(drive('E') / "CONFIG.SYS", text);
}

hx::test::ProcessOptions PelvorHarness::options(
    const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const
{
    hx::test::ProcessOptions options;
    options.args = { m_binary.string() };
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = payload();
    // Faults meant for pelvor come through `env` alone; settings in the test's own environment
    // must not leak into a run.
    options.unset = { "HALVIX_FAULT", "HALVIX_FAULT_LOG", "HALVIX_KILL_AT" };
    options.env = { "HALVIX_PREFIX=" + prefix().string(), "HALVIX_BEEP_DELAY=0" };
    options.descriptorLimit = m_descriptorLimit;
    for (const auto& [key, value] : env)
        options.env.push_back(key + "=" + value);
    return options;
}

RunResult PelvorHarness::run(
    const std::vector<std::string>& args, const std::string& input, const std::map<std::string, std::string>& env) const
{
    hx::test::ProcessOptions options = this->options(args, env);
    options.stdinFrom = hx::test::StdIn::Text;
    options.input = input;
    // One stream for both keeps the messages in the order in which pelvor wrote them.
    options.stderrTo = hx::test::StdErr::ToStdOut;
    hx::test::ProcessResult run = hx::test::runProcess(options, RunLimit);
    // An ASSERT cannot stand in a function that returns a value, so the result is filled in even
    // after this failure.
    EXPECT_TRUE(run.status.exited) << "pelvor did not end; it wrote:\n" << run.out << run.err;
    RunResult result;
    result.exitCode = run.status.code;
    result.signal = run.status.signal;
    result.output = run.out + run.err;
    return result;
}

RunResult PelvorHarness::runOnTerminal(
    const std::vector<std::string>& args, const std::vector<TerminalStep>& steps, int signalAfterSteps) const
{
    hx::test::ProcessOptions options = this->options(args, {});
    options.onTerminal = true;
    hx::test::Process child(options);
    if (!child.started()) {
        ADD_FAILURE() << child.error();
        return {};
    }
    const int master = child.terminal();

    // Generous deadlines: the steps wait for what the program prints, never
    // for a time to pass.
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    std::string output;
    bool open = true;
    for (const TerminalStep& step : steps) {
        // The search covers all output so far, not just what came since the last step. A step that
        // waits for a text already shown goes on at once, so a repeated question needs a text that
        // tells it apart. The one deadline covers all steps together.
        while (open && output.find(step.waitFor) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            open = readSome(master, output, 100);
        if (output.find(step.waitFor) == std::string::npos) {
            ADD_FAILURE() << "the terminal never showed \"" << step.waitFor << "\"; it showed:\n" << output;
            child.kill();
            break;
        }
        // The question is shown before pelvor puts the terminal into
        // single-key mode; a key typed before that would be echoed.
        while (!singleKeyMode(master) && std::chrono::steady_clock::now() < deadline)
            readSome(master, output, 10);
        // Marks in the output where the keys were typed, so that an echo of them would show right
        // after the mark.
        output += "<<typed>>";
        if (!child.write(step.keys))
            ADD_FAILURE() << "typing failed";
    }
    if (signalAfterSteps != 0)
        child.signal(signalAfterSteps);
    // Reading has to go on until the terminal closes: a program whose output nobody takes would
    // block once the terminal's buffer is full.
    while (open && std::chrono::steady_clock::now() < deadline)
        open = readSome(master, output, 100);
    if (open) {
        ADD_FAILURE() << "pelvor did not end; the terminal showed:\n" << output;
        child.kill();
    }
    termios mode {};
    bool haveMode = tcgetattr(master, &mode) == 0;
    hx::test::ExitStatus status = child.wait(RunLimit);
    RunResult result;
    result.exitCode = status.code;
    result.signal = status.signal;
    result.output = std::move(output);
    // Stays false when the settings could not be read, so a failed query does not pass as a
    // restored terminal.
    result.terminalRestored = haveMode && (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON);
    return result;
}

std::vector<std::string> PelvorHarness::logLines() const
{
    return splitLines(readFile(logFile()));
}

std::vector<std::string> PelvorHarness::listLines(int number, char letter) const
{
    char name[16];
    std::snprintf(name, sizeof name, "pelvlst.%03d", number);
    return splitLines(readFile(drive(letter) / "HALVIX" / name));
}

std::map<std::string, std::string> PelvorHarness::snapshot(const fs::path& dir)
{
    // Names are relative to `dir` and the map is sorted, so snapshots taken at different times or
    // of different directories compare directly. Directories leave no entry, so an empty one goes
    // unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = readFile(entry.path());
    }
    return files;
}

} // namespace pelvor::test
