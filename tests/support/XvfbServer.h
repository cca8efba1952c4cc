// For tests: a private X server (Xvfb) on a free display, the window
// managers and compositing managers a test runs on it (each waited for
// until it is ready), and the X clients a test starts there. Every process
// it starts is stopped by its pid and reaped, also when the test fails.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/TemporaryDirectory.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace hx::test {

// i3 tiles (floating only what its rules say), dwm tiles without frames,
// openbox floats everything in frames, twm frames everything and knows
// nothing of EWMH.
enum class WindowManager { None, Openbox, I3, Dwm, Twm };
// Compositing managers as a user runs them: picom with shadows (-c), with
// fades too (-f -c), xcompmgr with shadows.
enum class Compositor { None, PicomShadows, PicomFades, XcompmgrShadows };

const char* nameOf(WindowManager wm);
const char* nameOf(Compositor cm);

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

    // Starts the manager and waits until it is ready: a window manager once
    // the live window its root's _NET_SUPPORTING_WM_CHECK names says so
    // itself and a window of ours has been mapped by it (twm, which sets no
    // check window, once it has put a window of ours in a frame of its
    // own), a compositing manager once it owns _NET_WM_CM_S0 and composes
    // the screen (a window of ours at half opacity shows blended). Its pid
    // (stopClient stops it), or -1 with reason(). i3 runs with a config of
    // the tests' own: no bar, no applets, a gap of 10 around the tiled
    // windows, and windows of the X class "HxFloating" floating; twm with
    // one that never waits for the user to place a window.
    pid_t startWindowManager(WindowManager wm);
    pid_t startCompositor(Compositor cm);

    // Runs an X client with DISPLAY set; stopped by the destructor. -1 when
    // it could not be started.
    pid_t startClient(const std::vector<std::string>& argv);
    void stopClient(pid_t pid);

private:
    bool startServer(const Options& options);
    enum class Readiness { CheckWindow, Framed, CompositorSelection };
    // Starts argv and waits until it is ready; stops it and says why when
    // it does not come up.
    pid_t startManager(const std::vector<std::string>& argv, const char* name, Readiness readiness);
    void releaseProbe(pid_t pid);

    std::string m_display;
    std::string m_reason;
    // -1 until the server runs, 0 once kill() has ended it.
    pid_t m_pid = -1;
    std::unique_ptr<Process> m_server;
    std::vector<std::unique_ptr<Process>> m_clients;
    // The connection of each running window manager's probe window, by
    // the manager's pid; closed once the manager is stopped.
    std::vector<std::pair<pid_t, xcb_connection_t*>> m_held;
    TemporaryDirectory m_cache { "hx-xvfb-cache" };
};

} // namespace hx::test
