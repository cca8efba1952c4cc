// For tests: what every private headless Wayland compositor a test starts
// has in common (SwayServer.h, WlrootsServer.h): wlroots' headless backend
// (no GPU, no seat, no session), a 0700 XDG_RUNTIME_DIR of its own, the
// compositor run as nobody where the tests run as root (sway and cage refuse
// root; its runtime directory is handed to that user, and root's clients
// still connect), and the Wayland clients a test starts on it. Every process
// it starts is stopped by its pid and reaped, also when the test fails; a
// test killed outright takes the compositor with it; every wait has a limit.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/TemporaryDirectory.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hx::test {

class HeadlessCompositor {
public:
    // Stops the clients it started, then the compositor, by pid (SIGTERM,
    // up to 2 s, SIGKILL), and reaps them.
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // False when the compositor is not installed or did not come up (tests
    // then skip with reason()).
    bool running() const { return m_process != nullptr; }
    const std::string& reason() const { return m_reason; }
    pid_t pid() const { return m_process ? m_process->pid() : -1; }
    const std::filesystem::path& runtimeDir() const { return m_runtime.path(); }
    // The socket's name inside runtimeDir(), e.g. "wayland-1".
    const std::string& waylandDisplay() const { return m_waylandDisplay; }
    // SIGKILLs the compositor now (tests of the compositor going away).
    void kill();

    // What a client needs to find this compositor: XDG_RUNTIME_DIR and
    // WAYLAND_DISPLAY.
    std::vector<std::string> clientEnvironment() const;
    // Runs a client with clientEnvironment() and `env` (any DISPLAY,
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK of ours left out); stopped
    // by the destructor. -1 when it could not be started.
    pid_t startClientWith(const std::vector<std::string>& argv, std::vector<std::string> env);
    void stopClient(pid_t pid);

    // Whether the program is on PATH.
    static bool installed(const std::string& program);

protected:
    // `program` names the compositor in reasons and temporary directories.
    explicit HeadlessCompositor(const std::string& program);

    // False with the reason set, the compositor stopped.
    bool fail(const std::string& reason);
    // Writes a file into the runtime directory (before launch(), which hands
    // the directory to nobody under root); false with the reason set.
    bool writeRuntimeFile(const std::string& name, const std::string& text);
    // Starts the compositor's command line with the headless environment
    // and `env` added, its standard error captured; false with the reason.
    bool launch(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    // The compositor is still there (its reason set when not).
    bool stillRunning();
    // The wayland-N socket in the runtime directory, "" before there is one.
    std::string socketName() const;
    std::string lastLogLine() const;

    std::string m_reason;
    std::string m_waylandDisplay;

private:
    std::string m_program;
    // Ours: the clients' caches.
    TemporaryDirectory m_own;
    // The compositor's (handed to nobody when we are root).
    TemporaryDirectory m_runtime;
    std::unique_ptr<Process> m_process;
    std::vector<std::unique_ptr<Process>> m_clients;
};

} // namespace hx::test
