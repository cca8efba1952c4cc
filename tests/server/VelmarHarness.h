// Runs the built velmar and halvix in a temporary prefix of their own, with
// a trace file to watch: the way a user (or a script) drives the server
// from outside.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/TemporaryDirectory.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmar::test {

namespace fs = std::filesystem;

// exited false: still running at the deadline.
using Exit = hx::test::ExitStatus;

class VelmarHarness {
public:
    // The first line velmar prints once it has started.
    static constexpr const char* Banner = "Velmar Mouse Driver Server for Halvix";

    VelmarHarness();
    ~VelmarHarness();
    VelmarHarness(const VelmarHarness&) = delete;
    VelmarHarness& operator=(const VelmarHarness&) = delete;

    fs::path prefix() const { return m_root / "prefix"; }
    fs::path traceFile() const { return m_root / "trace"; }

    // Lines added to system.ini before the first start.
    void addSystemIni(const std::string& section, const std::string& key, const std::string& value);

    // Starts velmar with the arguments; its output goes to a file of its
    // own. Every process started is killed, if still running, with the
    // harness.
    pid_t start(const std::vector<std::string>& args);
    // The same with more NAME=value entries in its environment.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env);
    // The same for a server the test stops (SIGSTOP, or a pause point): in
    // a process group of its own, so that the stop lasts until the test
    // ends it (ProcessOptions::ownGroup).
    pid_t startStoppable(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // Runs velmar (or halvix) to its end; the output comes back.
    Exit runVelmar(const std::vector<std::string>& args, std::string* output = nullptr);
    Exit runHalvix(const std::vector<std::string>& args, std::string* output = nullptr);

    Exit waitExit(pid_t pid, std::chrono::milliseconds timeout);
    bool alive(pid_t pid) const;
    std::string outputOf(pid_t pid) const;

    // The trace's lines whose event (fourth field) is `event`.
    std::vector<std::string> traceEvents(const std::string& event) const;
    // Waits until pred holds for the trace's events of that kind.
    bool waitForTrace(const std::string& event, const std::function<bool(const std::vector<std::string>&)>& pred,
        std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    bool waitForOutput(
        pid_t pid, const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    bool waitForBanner(pid_t pid) const { return waitForOutput(pid, Banner); }

    // A value of the user profile, through halvix; empty when missing.
    std::string profileValue(const std::string& app, const std::string& key);
    std::vector<std::string> profileKeys(const std::string& app);
    void setProfile(const std::string& app, const std::string& key, const std::string& value);
    // Tells a running server that its settings changed.
    void postSettingsChanged();

    // Feeds the second device steadily until pred() holds or time runs out:
    // the driver drops the first motion after its slow mode, as a real
    // driver's first chunk of a movement.
    bool feedMotionUntil(int dx, int dy, const std::function<bool()>& pred,
        std::chrono::milliseconds timeout = std::chrono::seconds(15));

private:
    Exit run(const fs::path& binary, const std::vector<std::string>& args, std::string* output);
    pid_t spawn(const fs::path& binary, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        bool ownGroup = false);
    void writeSystemIni();

    hx::test::TemporaryDirectory m_temp { "velmar-test" };
    const fs::path& m_root = m_temp.path();
    fs::path m_velmar;
    fs::path m_halvix;
    std::map<std::string, std::map<std::string, std::string>> m_ini;
    std::map<pid_t, std::unique_ptr<hx::test::Process>> m_started;
};

} // namespace velmar::test
