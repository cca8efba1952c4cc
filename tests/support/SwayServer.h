// For tests: a private headless sway, and the Wayland clients a test starts
// on it (what every such compositor shares is in HeadlessCompositor.h).
#pragma once

#include "tests/support/HeadlessCompositor.h"

#include <chrono>
#include <string>
#include <vector>

namespace hx::test {

class SwayServer : public HeadlessCompositor {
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

    // Starts sway headless with its runtime directory holding SWAYSOCK,
    // `xwayland disable` and the output's mode; ready once `swaymsg -t
    // get_outputs` shows the output active.
    explicit SwayServer(Options options);
    SwayServer();

    // sway's IPC socket (SWAYSOCK), inside runtimeDir().
    std::string swaySocket() const;

    // What a client needs to find this compositor: XDG_RUNTIME_DIR and
    // WAYLAND_DISPLAY, and SWAYSOCK unless withSwaySocket is false (the path
    // of compositors without sway's IPC).
    std::vector<std::string> clientEnvironment(bool withSwaySocket = true) const;
    // Runs a client with clientEnvironment() (startClientWith()).
    pid_t startClient(const std::vector<std::string>& argv, bool withSwaySocket = true);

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
};

} // namespace hx::test
