#include "tests/support/SwayServer.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace hx::test {

namespace {

using Clock = std::chrono::steady_clock;

// sway comes up in about 50 ms; a loaded CI machine gets ample slack.
constexpr auto kStartLimit = std::chrono::seconds(15);
// nobody: sway refuses root, and this user exists on every Debian system.
constexpr uid_t kUnprivilegedId = 65534;

// What would lead a child to another display or compositor, or write into
// the user's own directories.
const std::vector<std::string> kUnset
    = { "DISPLAY", "WAYLAND_*", "XDG_RUNTIME_DIR", "SWAYSOCK", "I3SOCK", "WLR_*", "XDG_CACHE_HOME" };

ProcessOptions optionsFor(std::vector<std::string> args, std::vector<std::string> env)
{
    ProcessOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    options.unset = kUnset;
    options.stdoutTo = StdOut::Null;
    options.stderrTo = StdErr::Null;
    return options;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool handTo(const std::filesystem::path& dir, uid_t id)
{
    if (::chown(dir.c_str(), id, id) != 0)
        return false;
    std::error_code error;
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir, error))
        if (::lchown(entry.path().c_str(), id, id) != 0)
            return false;
    return !error;
}

} // namespace

SwayServer::SwayServer(Options options)
{
    if (!start(options))
        m_sway.reset();
}

SwayServer::SwayServer()
    : SwayServer(Options {})
{
}

SwayServer::~SwayServer()
{
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        (*it)->stop();
    m_clients.clear();
    if (m_sway)
        m_sway->stop();
}

std::string SwayServer::swaySocket() const
{
    return (m_runtime.path() / "sway-ipc.sock").string();
}

bool SwayServer::start(const Options& options)
{
    bool root = ::geteuid() == 0;
    if (!onPath("sway") || !onPath("swaymsg")) {
        m_reason = "sway is not installed (scripts/deps.sh installs it)";
        return false;
    }
    if (root && !onPath("setpriv")) {
        m_reason = "sway refuses root and setpriv is missing to start it as nobody";
        return false;
    }
    auto config = m_runtime.path() / "config";
    {
        std::ofstream out(config);
        out << "xwayland disable\n"
            << "output HEADLESS-1 mode --custom " << options.width << "x" << options.height << "@" << options.refreshHz
            << "Hz\n";
        for (auto& line : options.configLines)
            out << line << "\n";
        if (!out) {
            m_reason = "cannot write sway's configuration";
            return false;
        }
    }
    if (root && !handTo(m_runtime.path(), kUnprivilegedId)) {
        m_reason = "cannot hand sway's runtime directory to nobody";
        return false;
    }
    // A test killed outright (a CTest timeout) must not leave its sway
    // behind: sway gets SIGTERM when the thread that started it ends, set
    // after the change of user, which would clear it.
    std::vector<std::string> args;
    if (onPath("setpriv"))
        args = { "setpriv", "--pdeathsig=TERM" };
    if (root)
        args.insert(args.end(),
            { "--reuid=" + std::to_string(kUnprivilegedId), "--regid=" + std::to_string(kUnprivilegedId),
                "--clear-groups" });
    args.insert(args.end(), { "sway", "--config", config.string() });
    // Without the headless backend sway waits for a seat's session for ever.
    ProcessOptions launch = optionsFor(args,
        { "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
            "XDG_RUNTIME_DIR=" + m_runtime.path().string(), "SWAYSOCK=" + swaySocket(),
            "HOME=" + m_runtime.path().string() });
    launch.stderrTo = StdErr::Capture;
    m_sway = std::make_unique<Process>(launch);
    if (!m_sway->started()) {
        m_reason = "cannot start sway: " + m_sway->error();
        return false;
    }
    return waitUntilReady();
}

bool SwayServer::waitUntilReady()
{
    auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        if (!m_sway->running()) {
            m_reason = "sway ended while starting: " + lastLogLine();
            return false;
        }
        std::string outputs = swaymsg({ "-t", "get_outputs" }, std::chrono::seconds(2));
        if (outputs.find("\"active\": true") != std::string::npos) {
            std::error_code error;
            for (auto& entry : std::filesystem::directory_iterator(m_runtime.path(), error)) {
                std::string name = entry.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                    m_waylandDisplay = name;
            }
            if (!m_waylandDisplay.empty())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_reason = "sway did not show an active output in time: " + lastLogLine();
    m_sway->stop();
    return false;
}

std::string SwayServer::lastLogLine() const
{
    std::stringstream log(m_sway->errors());
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty())
            last = line;
    return last.empty() ? "(sway wrote nothing)" : last;
}

void SwayServer::kill()
{
    if (m_sway)
        m_sway->kill();
    m_sway.reset();
}

std::vector<std::string> SwayServer::clientEnvironment(bool withSwaySocket) const
{
    std::vector<std::string> env { "XDG_RUNTIME_DIR=" + m_runtime.path().string(),
        "WAYLAND_DISPLAY=" + m_waylandDisplay };
    if (withSwaySocket)
        env.push_back("SWAYSOCK=" + swaySocket());
    return env;
}

pid_t SwayServer::startClient(const std::vector<std::string>& argv, bool withSwaySocket)
{
    if (argv.empty() || !running())
        return -1;
    auto env = clientEnvironment(withSwaySocket);
    // Clients keep their caches in our directory, not the user's.
    env.push_back("XDG_CACHE_HOME=" + m_own.path().string());
    auto client = std::make_unique<Process>(optionsFor(argv, env));
    if (!client->started())
        return -1;
    m_clients.push_back(std::move(client));
    return m_clients.back()->pid();
}

void SwayServer::stopClient(pid_t pid)
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](auto& c) { return c->pid() == pid; });
    if (it == m_clients.end())
        return;
    (*it)->stop();
    m_clients.erase(it);
}

std::string SwayServer::swaymsg(const std::vector<std::string>& args, std::chrono::milliseconds limit) const
{
    std::vector<std::string> command { "swaymsg", "--socket", swaySocket(), "--raw" };
    command.insert(command.end(), args.begin(), args.end());
    ProcessOptions options = optionsFor(command, {});
    options.stdoutTo = StdOut::Capture;
    ProcessResult r = runProcess(options, limit);
    return r.status.exited ? r.out : std::string();
}

bool SwayServer::waitForAppId(const std::string& appId, std::chrono::milliseconds limit) const
{
    auto deadline = Clock::now() + limit;
    std::string needle = "\"app_id\": \"" + appId + "\"";
    while (Clock::now() < deadline) {
        if (swaymsg({ "-t", "get_tree" }).find(needle) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace hx::test
