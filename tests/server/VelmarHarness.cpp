/*
 * Drives velmar and halvix as child processes in a private prefix and watches them from outside,
 * through their captured output and one shared trace file. Each child goes through spawn, which
 * gives it the common environment and files its Process under its pid; waitExit, alive and
 * outputOf look it up there. The run helpers add a bounded wait, and the profile, semaphore and
 * motion helpers are halvix commands sent through them. The waits poll, rereading the whole trace
 * or output, so a predicate also sees what happened before the wait began.
 */
#include "VelmarHarness.h"

#include "tests/support/Eventually.h"

#include <halvix/mousedriver.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmar::test {

namespace {

fs::path buildDir()
{
    // With HX_BUILD_DIR unset the binaries are looked for under the current directory, so a run by
    // hand has to start in the build directory.
    const char* dir = std::getenv("HX_BUILD_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

} // namespace

VelmarHarness::VelmarHarness()
{
    // The directory has to exist before the first addSystemIni below, since an ofstream creates no
    // directories.
    fs::create_directories(prefix());
    fs::permissions(prefix(), fs::perms::owner_all, fs::perm_options::replace);
    m_velmar = buildDir() / "server/main/velmar";
    m_halvix = buildDir() / "tools/halvix";
    addSystemIni("System", "BeepDelay", "0");
    addSystemIni("Devices", "SecondPointer", "feed");
    writeSystemIni();
}

VelmarHarness::~VelmarHarness() = default;

void VelmarHarness::addSystemIni(const std::string& section, const std::string& key, const std::string& value)
{
    // A repeated key replaces the earlier value, so a test can override the constructor's
    // defaults; a new key joins its section, as ReadWait would join SecondPointer under one
    // [Devices] header.
    m_ini[section][key] = value;
    writeSystemIni();
}

void VelmarHarness::writeSystemIni()
{
    // Opening truncates the file, so it is rebuilt from m_ini each time and a line put there by
    // other means is lost.
    std::ofstream out(prefix() / "system.ini");
    for (auto const& [section, keys] : m_ini) {
        out << "[" << section << "]\n";
        for (auto const& [key, value] : keys)
            out << key << "=" << value << "\n";
    }
}

// Returns -1 when the process did not start. Nothing is recorded then, so waitExit(-1) gives a
// default Exit at once and outputOf(-1) an empty string.
pid_t VelmarHarness::spawn(
    const fs::path& binary, const std::vector<std::string>& args, const std::vector<std::string>& env, bool ownGroup)
{
    hx::test::ProcessOptions options;
    options.args = { binary.string() };
    options.args.insert(options.args.end(), args.begin(), args.end());
    // HALVIX_ settings of the shell that runs the tests must not steer the children.
    options.unset = { "HALVIX_*" };
    options.env
        = { "HALVIX_PREFIX=" + prefix().string(), "HALVIX_TRACE=" + traceFile().string(), "HALVIX_BEEP_DELAY=0" };
    options.env.insert(options.env.end(), env.begin(), env.end());
    // Errors and normal output land in one text, so outputOf finds a message whichever stream it
    // was written to.
    options.stderrTo = hx::test::StdErr::ToStdOut;
    options.ownGroup = ownGroup;
    auto process = std::make_unique<hx::test::Process>(options);
    if (!process->started())
        return -1;
    pid_t pid = process->pid();
    m_started[pid] = std::move(process);
    return pid;
}

pid_t VelmarHarness::start(const std::vector<std::string>& args)
{
    return spawn(m_velmar, args);
}

pid_t VelmarHarness::start(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return spawn(m_velmar, args, env);
}

pid_t VelmarHarness::startStoppable(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return spawn(m_velmar, args, env, true);
}

Exit VelmarHarness::run(const fs::path& binary, const std::vector<std::string>& args, std::string* output)
{
    pid_t pid = spawn(binary, args);
    Exit result = waitExit(pid, std::chrono::seconds(20));
    // The output is fetched before the erase below, which drops the Process that outputOf reads
    // from.
    if (output)
        *output = outputOf(pid);
    // One that ended is of no further use; one that did not is killed with
    // the harness.
    if (result.exited)
        m_started.erase(pid);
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
    auto it = m_started.find(pid);
    return it == m_started.end() ? Exit {} : it->second->wait(timeout);
}

bool VelmarHarness::alive(pid_t pid) const
{
    auto it = m_started.find(pid);
    return it != m_started.end() && it->second->running();
}

std::string VelmarHarness::outputOf(pid_t pid) const
{
    auto it = m_started.find(pid);
    return it == m_started.end() ? std::string() : it->second->output();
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
        // The event name is compared whole, not as a substring. The full line is kept, so callers
        // can still read the leading time and the fields after the name.
        if (name == event)
            lines.push_back(line);
    }
    return lines;
}

bool VelmarHarness::waitForTrace(const std::string& event,
    const std::function<bool(const std::vector<std::string>&)>& pred, std::chrono::milliseconds timeout) const
{
    // The event only selects the lines handed to pred; a predicate may ignore them and test other
    // state, such as a count of its own.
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
    // A failed or timed-out command gives the same empty string as a missing value.
    if (!e.exited || e.code != 0)
        return {};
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
    runHalvix({ "sem", "post", DRIVER_EVENT_SEM_NAME });
}

bool VelmarHarness::feedMotionUntil(
    int dx, int dy, const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    // Back to back: the driver stays in its fast mode only while events keep
    // coming within one poll interval.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int i = 0;; ++i) {
        runHalvix({ "mouse", "move", std::to_string(dx), std::to_string(dy) });
        // Checking after every fourth move (i = 3, 7, 11) keeps a slow predicate, such as one that
        // parses the trace, from opening gaps in the feed. Up to three more moves may therefore
        // follow the one that made pred true.
        if (i % 4 == 3 && pred())
            return true;
        // The last call covers the moves fed since the previous check.
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
    }
}

} // namespace velmar::test
