/*
 * Runs the two built programs as child processes in a private directory and watches them through
 * the files they leave there. Launches go through spawn, which records each child's pid and output
 * file for waitExit, outputOf and the destructor to use. Progress is seen by polling: the wait
 * functions reread the trace or an output file until a predicate holds or time runs out. Profile
 * access, fed motion and the settings signal each run halvix to its end, so the harness itself
 * never touches the server's state directly. Entries for system.ini belong before the first start.
 */
#include "VelmarHarness.h"

#include "tests/support/Eventually.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velmar::test {

namespace {

fs::path buildDir()
{
    // Without the variable the tests must be run from the build directory itself, because both
    // program paths are built on this result.
    const char* dir = std::getenv("HX_BUILD_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

} // namespace

VelmarHarness::VelmarHarness()
{
    fs::create_directories(prefix());
    fs::permissions(prefix(), fs::perms::owner_all, fs::perm_options::replace);
    m_velmar = buildDir() / "server/main/velmar";
    m_halvix = buildDir() / "tools/halvix";
    addSystemIni("System", "BeepDelay", "0");
    addSystemIni("Devices", "SecondPointer", "feed");
    writeSystemIni();
}

VelmarHarness::~VelmarHarness()
{
    for (pid_t pid : m_started) {
        // Children that waitExit already collected are no longer ours, so waitpid fails for them
        // and alive is false. That keeps the kill away from a pid the system may since have given
        // to another process.
        if (alive(pid)) {
            ::kill(pid, SIGKILL);
            // Reaps the killed child, so that no zombie stays behind in the test process.
            waitExit(pid, std::chrono::seconds(5));
        }
    }
}

void VelmarHarness::addSystemIni(const std::string& section, const std::string& key, const std::string& value)
{
    m_ini[section][key] = value;
    writeSystemIni();
}

// The whole file is rewritten from m_ini each time, so setting a key twice leaves one line with
// the last value.
void VelmarHarness::writeSystemIni()
{
    std::ofstream out(prefix() / "system.ini");
    for (auto const& [section, keys] : m_ini) {
        out << "[" << section << "]\n";
        for (auto const& [key, value] : keys)
            out << key << "=" << value << "\n";
    }
}

pid_t VelmarHarness::spawn(const fs::path& binary, const std::vector<std::string>& args, const fs::path& outputFile)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Settings of the caller's own environment with this prefix are dropped, so only the three
        // added below reach the child.
        if (entry.rfind("HALVIX_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HALVIX_PREFIX=" + prefix().string());
    env.push_back("HALVIX_TRACE=" + traceFile().string());
    env.push_back("HALVIX_BEEP_DELAY=0");

    std::vector<char*> argv { const_cast<char*>(binary.c_str()) };
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only once env is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open of descriptor 1, as the actions run in order; standard error then
    // shares the output file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) {
        m_outputs[pid] = outputFile;
        m_started.push_back(pid);
    }
    return pid;
}

pid_t VelmarHarness::start(const std::vector<std::string>& args)
{
    // The counter is shared with run, so names never repeat within one harness: a start and then a
    // run give velmar-1.out and run-2.out.
    return spawn(m_velmar, args, m_root / ("velmar-" + std::to_string(++m_runs) + ".out"));
}

Exit VelmarHarness::run(const fs::path& binary, const std::vector<std::string>& args, std::string* output)
{
    pid_t pid = spawn(binary, args, m_root / ("run-" + std::to_string(++m_runs) + ".out"));
    // A program still running after 20 seconds comes back with exited false and is left to the
    // destructor; the output is then what it had written so far.
    Exit result = waitExit(pid, std::chrono::seconds(20));
    if (output)
        *output = outputOf(pid);
    return result;
}

Exit VelmarHarness::runVelmar(const std::vector<std::string>& args, std::string* output)
{
    return run(m_velmar, args, output);
}

Exit VelmarHarness::runHalvix(const std::vector<std::string>& args, std::string* output)
{
    return run(m_halvix, args, output);
}

Exit VelmarHarness::waitExit(pid_t pid, std::chrono::milliseconds timeout)
{
    // A failed spawn gives pid -1, which must not reach waitpid, where it would mean any child.
    Exit result;
    if (pid <= 0)
        return result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.exited = true;
            if (WIFEXITED(status))
                result.code = WEXITSTATUS(status);
            // A child ended by a signal counts as exited but keeps code -1, so a check for code 0
            // also catches a crash.
            if (WIFSIGNALED(status))
                result.signal = WTERMSIG(status);
            return result;
        }
        // A negative result means there is no such child to wait for, for example one already
        // reaped, so waiting longer would not help.
        if (r < 0 || std::chrono::steady_clock::now() > deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool VelmarHarness::alive(pid_t pid) const
{
    int status = 0;
    // Zero means the child exists and has not ended. If it has ended, this call reaps it and its
    // status is gone for a later waitExit.
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

std::string VelmarHarness::outputOf(pid_t pid) const
{
    auto it = m_outputs.find(pid);
    return it == m_outputs.end() ? std::string() : hx::test::readFile(it->second);
}

std::vector<std::string> VelmarHarness::traceEvents(const std::string& event) const
{
    std::vector<std::string> lines;
    std::istringstream in(hx::test::readFile(traceFile()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ms, pid, tid, name;
        fields >> ms >> pid >> tid >> name;
        if (name == event)
            lines.push_back(line);
    }
    return lines;
}

bool VelmarHarness::waitForTrace(const std::string& event,
    const std::function<bool(const std::vector<std::string>&)>& pred, std::chrono::milliseconds timeout) const
{
    return hx::test::eventually([&] { return pred(traceEvents(event)); }, timeout, std::chrono::milliseconds(20));
}

bool VelmarHarness::waitForOutput(pid_t pid, const std::string& text, std::chrono::milliseconds timeout) const
{
    return hx::test::eventually(
        [&] { return outputOf(pid).find(text) != std::string::npos; }, timeout, std::chrono::milliseconds(20));
}

std::string VelmarHarness::profileValue(const std::string& app, const std::string& key)
{
    std::string out;
    Exit e = runHalvix({ "prf", "get", app, key }, &out);
    if (!e.exited || e.code != 0)
        return {};
    // Only line ends at the tail are cut; spaces that belong to the value stay.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::vector<std::string> VelmarHarness::profileKeys(const std::string& app)
{
    std::string out;
    std::vector<std::string> keys;
    Exit e = runHalvix({ "prf", "list", app }, &out);
    if (!e.exited || e.code != 0)
        return keys;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            keys.push_back(line);
    return keys;
}

void VelmarHarness::setProfile(const std::string& app, const std::string& key, const std::string& value)
{
    runHalvix({ "prf", "set", app, key, value });
}

void VelmarHarness::postSettingsChanged()
{
    runHalvix({ "sem", "post", "\\SEM32\\PELVOR\\MAIN" });
}

bool VelmarHarness::feedMotionUntil(
    int dx, int dy, const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    // Back to back: the driver stays in its fast mode only while events keep
    // coming within one poll interval.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is asked after every fourth move (i = 3, 7, 11), as the time it takes widens
    // the gap between moves. So at least four moves are fed before an early success, and at the
    // deadline it is asked one last time.
    for (int i = 0;; ++i) {
        runHalvix({ "mouse", "move", std::to_string(dx), std::to_string(dy) });
        if (i % 4 == 3 && pred())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
    }
}

} // namespace velmar::test
