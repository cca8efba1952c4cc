#include "tests/support/WlrootsServer.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace hx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Either comes up in well under a second; a loaded CI machine gets ample
// slack.
constexpr auto kStartLimit = std::chrono::seconds(15);

// The start command: the socket's name, then a wait as long as any test
// that ends with the compositor (cage ends when its one application does).
// The compositor is the command's parent: it takes the command with it,
// since neither ends its children itself.
const char* const kReadyFile = "ready";
const char* const kReadyScript = "echo \"$WAYLAND_DISPLAY\" > \"$XDG_RUNTIME_DIR/ready.new\" && "
                                 "mv \"$XDG_RUNTIME_DIR/ready.new\" \"$XDG_RUNTIME_DIR/ready\"; exec sleep 86400";

} // namespace

WlrootsServer::WlrootsServer(Options options)
    : HeadlessCompositor(program(options.kind))
{
    start(options);
}

const char* WlrootsServer::program(Kind kind)
{
    switch (kind) {
    case Kind::Phoc:
        return "phoc";
    case Kind::Cage:
        return "cage";
    }
    return "?";
}

bool WlrootsServer::start(const Options& options)
{
    const std::string name = program(options.kind);
    if (!installed(name) || !installed("setpriv"))
        return fail(name + " is not installed (scripts/deps.sh installs it)");
    const std::vector<std::string> ready = { "setpriv", "--pdeathsig=KILL", "sh", "-c", kReadyScript };
    std::vector<std::string> argv;
    switch (options.kind) {
    case Kind::Phoc: {
        // Without Xwayland phoc makes no seat until an input device comes:
        // velmar's virtual pointer is the first.
        std::ostringstream config;
        config << "[core]\nxwayland=false\n[output:HEADLESS-1]\nmode=" << options.width << "x" << options.height << "@"
               << options.refreshHz << "Hz\n";
        if (!writeRuntimeFile("phoc.ini", config.str()))
            return false;
        // phoc runs its start command through sh -c.
        argv = { "phoc", "-C", (runtimeDir() / "phoc.ini").string(), "-E",
            "exec setpriv --pdeathsig=KILL sh -c '" + std::string(kReadyScript) + "'" };
        break;
    }
    case Kind::Cage:
        argv = { "cage", "--" };
        argv.insert(argv.end(), ready.begin(), ready.end());
        break;
    }
    return launch(argv, {}) && waitUntilReady();
}

bool WlrootsServer::waitUntilReady()
{
    auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        if (!stillRunning())
            return false;
        std::ifstream in(runtimeDir() / kReadyFile);
        std::string name;
        if (std::getline(in, name) && !name.empty() && std::filesystem::exists(runtimeDir() / name)) {
            m_waylandDisplay = name;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail(std::string("the compositor did not run its start command in time: ") + lastLogLine());
}

} // namespace hx::test
