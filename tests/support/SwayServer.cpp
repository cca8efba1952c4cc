#include "tests/support/SwayServer.h"

#include "tests/support/ProcessStop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace hx::test {

namespace {

using Clock = std::chrono::steady_clock;

// sway comes up in about 50 ms; a loaded CI machine gets ample slack.
constexpr auto kStartLimit = std::chrono::seconds(15);
// nobody: sway refuses root, and this user exists on every Debian system.
constexpr uid_t kUnprivilegedId = 65534;

// Ours minus the variables that would lead a child to another display or
// compositor, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    static const char* const kDropped[]
        = { "DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "XDG_RUNTIME_DIR=", "SWAYSOCK=", "I3SOCK=", "WLR_",
              "XDG_CACHE_HOME=", "HOME=" };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::none_of(std::begin(kDropped), std::end(kDropped),
                [&](const char* d) { return std::strncmp(*e, d, std::strlen(d)) == 0; }))
            env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts argv with env; standard input from /dev/null, standard output to
// outFd and standard error to errFd (/dev/null where -1). Everything the
// child needs is prepared before fork, so that it only calls dup2, exec and
// _exit.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd, int errFd)
{
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(null, 0);
        ::dup2(outFd >= 0 ? outFd : null, 1);
        ::dup2(errFd >= 0 ? errFd : null, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (null >= 0)
        ::close(null);
    return pid;
}

// The program's standard output once it has ended, or "" when it did not end
// within the limit (then it is stopped).
std::string runCaptured(
    const std::vector<std::string>& args, const std::vector<std::string>& env, std::chrono::milliseconds limit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    pid_t pid = spawn(args, env, fds[1], -1);
    ::close(fds[1]);
    std::string out;
    auto deadline = Clock::now() + limit;
    bool ended = false;
    while (pid > 0 && !ended) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p { fds[0], POLLIN, 0 };
        int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[4096];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended = true;
        else
            out.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (pid <= 0)
        return {};
    if (!ended) {
        stopProcess(pid);
        return {};
    }
    // Standard output closed: the program is ending; its status is near.
    int status = 0;
    pid_t r = 0;
    while (Clock::now() < deadline && (r = ::waitpid(pid, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (r != pid) {
        stopProcess(pid);
        return {};
    }
    return out;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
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
        m_pid = -1;
}

SwayServer::SwayServer()
    : SwayServer(Options {})
{
}

SwayServer::~SwayServer()
{
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        stopProcess(*it);
    m_clients.clear();
    if (m_pid > 0)
        stopProcess(m_pid);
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
    std::vector<std::string> args;
    if (root)
        args = { "setpriv", "--reuid=" + std::to_string(kUnprivilegedId), "--regid=" + std::to_string(kUnprivilegedId),
            "--clear-groups" };
    args.insert(args.end(), { "sway", "--config", config.string() });
    auto env = environmentWith({ "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
        "XDG_RUNTIME_DIR=" + m_runtime.path().string(), "SWAYSOCK=" + swaySocket(),
        "HOME=" + m_runtime.path().string() });
    int log = ::open((m_own.path() / "sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = spawn(args, env, log, log);
    if (log >= 0)
        ::close(log);
    if (m_pid <= 0) {
        m_reason = "cannot start sway";
        return false;
    }
    return waitUntilReady();
}

bool SwayServer::waitUntilReady()
{
    auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        if (reapIfEnded(m_pid)) {
            m_pid = 0;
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
    stopProcess(m_pid);
    m_pid = 0;
    return false;
}

std::string SwayServer::lastLogLine() const
{
    std::ifstream in(m_own.path() / "sway.log");
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last.empty() ? "(sway wrote nothing)" : last;
}

void SwayServer::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = 0;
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
    if (const char* home = std::getenv("HOME"))
        env.push_back(std::string("HOME=") + home);
    pid_t pid = spawn(argv, environmentWith(env), -1, -1);
    if (pid > 0)
        m_clients.push_back(pid);
    return pid;
}

void SwayServer::stopClient(pid_t pid)
{
    auto it = std::find(m_clients.begin(), m_clients.end(), pid);
    if (it == m_clients.end())
        return;
    m_clients.erase(it);
    stopProcess(pid);
}

std::string SwayServer::swaymsg(const std::vector<std::string>& args, std::chrono::milliseconds limit) const
{
    std::vector<std::string> command { "swaymsg", "--socket", swaySocket(), "--raw" };
    command.insert(command.end(), args.begin(), args.end());
    return runCaptured(command, environmentWith({}), limit);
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
