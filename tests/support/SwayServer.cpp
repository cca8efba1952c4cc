/*
 * Starts a private sway from a generated configuration and talks to it by running swaymsg.
 * Construction writes the configuration, launches sway and polls until an output is active and the
 * Wayland socket has a name. The socket path from swaySocket() ties the parts together: sway,
 * swaymsg and, if wanted, the clients are all given the same one.
 */
#include "tests/support/SwayServer.h"

#include <sstream>
#include <thread>

namespace hx::test {

namespace {

using Clock = std::chrono::steady_clock;

// sway comes up in about 50 ms; a loaded CI machine gets ample slack.
constexpr auto kStartLimit = std::chrono::seconds(15);

} // namespace

SwayServer::SwayServer(Options options)
    : HeadlessCompositor("sway")
{
    start(options);
}

SwayServer::SwayServer()
    : SwayServer(Options {})
{
}

std::string SwayServer::swaySocket() const
{
    return (runtimeDir() / "sway-ipc.sock").string();
}

bool SwayServer::start(const Options& options)
{
    if (!installed("sway") || !installed("swaymsg"))
        return fail("sway is not installed (scripts/deps.sh installs it)");
    std::ostringstream config;
    // With the default options the output line ends in 1024x768@240Hz. The caller's lines follow
    // these.
    config << "xwayland disable\n"
           << "output HEADLESS-1 mode --custom " << options.width << "x" << options.height << "@" << options.refreshHz
           << "Hz\n";
    for (auto& line : options.configLines)
        config << line << "\n";
    if (!writeRuntimeFile("config", config.str()))
        return false;
    if (!launch({ "sway", "--config", (runtimeDir() / "config").string() }, { "SWAYSOCK=" + swaySocket() }))
        return false;
    return waitUntilReady();
}

bool SwayServer::waitUntilReady()
{
    auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        // Checked in every round, so a sway that exits early ends the wait at once and not after
        // the full limit.
        if (!stillRunning())
            return false;
        // The short limit keeps one stuck query from using up the whole wait. The deadline is
        // tested only between rounds, so the wait can overrun it by about this much.
        std::string outputs = swaymsg({ "-t", "get_outputs" }, std::chrono::seconds(2));
        if (outputs.find("\"active\": true") != std::string::npos) {
            m_waylandDisplay = socketName();
            // An active output alone is not enough: without a socket name clients could not
            // connect, so the loop goes round again.
            if (!m_waylandDisplay.empty())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail("sway did not show an active output in time: " + lastLogLine());
}

std::vector<std::string> SwayServer::clientEnvironment(bool withSwaySocket) const
{
    std::vector<std::string> env = HeadlessCompositor::clientEnvironment();
    if (withSwaySocket)
        env.push_back("SWAYSOCK=" + swaySocket());
    return env;
}

pid_t SwayServer::startClient(const std::vector<std::string>& argv, bool withSwaySocket)
{
    return startClientWith(
        argv, withSwaySocket ? std::vector<std::string> { "SWAYSOCK=" + swaySocket() } : std::vector<std::string> {});
}

std::string SwayServer::swaymsg(const std::vector<std::string>& args, std::chrono::milliseconds limit) const
{
    ProcessOptions options;
    options.args = { "swaymsg", "--socket", swaySocket(), "--raw" };
    options.args.insert(options.args.end(), args.begin(), args.end());
    // Removed so that the socket option alone decides which sway is asked, whatever session the
    // tests run in.
    options.unset = { "SWAYSOCK", "I3SOCK" };
    options.stdoutTo = StdOut::Capture;
    options.stderrTo = StdErr::Null;
    ProcessResult r = runProcess(options, limit);
    return r.status.exited ? r.out : std::string();
}

bool SwayServer::waitForAppId(const std::string& appId, std::chrono::milliseconds limit) const
{
    auto deadline = Clock::now() + limit;
    // The closing quote makes the match exact: foot does not match footclient.
    std::string needle = "\"app_id\": \"" + appId + "\"";
    while (Clock::now() < deadline) {
        if (swaymsg({ "-t", "get_tree" }).find(needle) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace hx::test
