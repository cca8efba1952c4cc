// For tests: a private X server (Xvfb) on a free display, optionally with a
// window manager (openbox), and the X clients a test starts on it. Every
// process it starts is stopped by its pid and reaped, also when the test
// fails.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace hx::test {

class XvfbServer {
public:
    struct Options {
        int width = 1024;
        int height = 768;
        int depth = 24;
        bool withWindowManager = false;
    };

    // Xvfb -displayfd <fd> -nolisten tcp -noreset -screen 0 WxHxD; waits
    // until it accepts clients; openbox started when asked, waited for until
    // it owns the WM selection.
    explicit XvfbServer(Options options);
    // The default Options (g++ takes no default argument of a nested type
    // with member initialisers).
    XvfbServer();
    // Stops the clients it started, then the server, by pid (SIGTERM, a
    // bounded wait, SIGKILL), and reaps them.
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False when Xvfb is not installed or did not start (tests then skip
    // with reason()).
    bool running() const { return m_pid > 0; }
    const std::string& reason() const { return m_reason; }
    // ":N"
    const std::string& display() const { return m_display; }
    pid_t pid() const { return m_pid; }
    // SIGKILLs the server now (tests of the X server going away).
    void kill();

    // Runs an X client with DISPLAY set; stopped by the destructor. -1 when
    // it could not be started.
    pid_t startClient(const std::vector<std::string>& argv);
    void stopClient(pid_t pid);

private:
    bool startServer(const Options& options);
    bool startWindowManager();

    std::string m_display;
    std::string m_reason;
    pid_t m_pid = -1;
    std::vector<pid_t> m_clients;
    TemporaryDirectory m_cache { "hx-xvfb-cache" };
};

} // namespace hx::test
