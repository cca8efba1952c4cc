// For tests: a private headless sway (no GPU, no seat, no session), and the
// Wayland clients a test starts on it. sway refuses to run as root, so where
// the tests run as root it runs as nobody, its runtime directory handed to
// that user; root's clients still connect. Every process it starts is stopped
// by its pid and reaped, also when the test fails, and every wait has a limit.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/TemporaryDirectory.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hx::test {

class SwayServer {
public:
    struct Options {
        int width = 1024;
        int height = 768;
        // A high refresh makes frame-paced checks four times faster than 60.
        int refreshHz = 240;
        // Lines appended to the configuration, e.g. window rules
        // ("for_window [app_id=x] floating enable").
        std::vector<std::string> configLines;
    };

    // Starts sway with WLR_BACKENDS=headless (without it sway waits for a
    // session for ever) and WLR_RENDERER=pixman, a 0700 XDG_RUNTIME_DIR of
    // its own holding SWAYSOCK, `xwayland disable` and the output's mode;
    // ready once `swaymsg -t get_outputs` shows the output active.
    explicit SwayServer(Options options);
    SwayServer();
    // Stops the clients it started, then sway, by pid (SIGTERM, up to 2 s,
    // SIGKILL), and reaps them.
    ~SwayServer();
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    // False when sway is not installed or did not come up (tests then skip
    // with reason()).
    bool running() const { return m_sway != nullptr; }
    const std::string& reason() const { return m_reason; }
    pid_t pid() const { return m_sway ? m_sway->pid() : -1; }
    const std::filesystem::path& runtimeDir() const { return m_runtime.path(); }
    // The socket's name inside runtimeDir(), e.g. "wayland-1".
    const std::string& waylandDisplay() const { return m_waylandDisplay; }
    // sway's IPC socket (SWAYSOCK), inside runtimeDir().
    std::string swaySocket() const;
    // SIGKILLs sway now (tests of the compositor going away).
    void kill();

    // What a client needs to find this compositor: XDG_RUNTIME_DIR and
    // WAYLAND_DISPLAY, and SWAYSOCK unless withSwaySocket is false (the path
    // of compositors without sway's IPC).
    std::vector<std::string> clientEnvironment(bool withSwaySocket = true) const;
    // Runs a client with clientEnvironment() added to ours (any DISPLAY,
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK of ours left out); stopped
    // by the destructor. -1 when it could not be started.
    pid_t startClient(const std::vector<std::string>& argv, bool withSwaySocket = true);
    void stopClient(pid_t pid);

    // Runs swaymsg against this sway with the given arguments, e.g.
    // {"-t", "get_tree"} or {"[app_id=foot] floating enable"}; its standard
    // output (sway's reply, also an error's), or "" when it could not reach
    // sway or did not end within the limit.
    std::string swaymsg(
        const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // True once a view with this app_id is in the tree (within limit).
    bool waitForAppId(const std::string& appId, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    bool start(const Options& options);
    bool waitUntilReady();
    std::string lastLogLine() const;

    std::string m_reason;
    std::string m_waylandDisplay;
    // Ours: the clients' caches.
    TemporaryDirectory m_own { "hx-sway-own" };
    // sway's (handed to nobody when we are root).
    TemporaryDirectory m_runtime { "hx-sway-run" };
    // Its standard error is captured: the reason of a failed start.
    std::unique_ptr<Process> m_sway;
    std::vector<std::unique_ptr<Process>> m_clients;
};

} // namespace hx::test
