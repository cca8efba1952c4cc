// The tests' own sway: it comes up headless with the asked output, in a
// runtime directory of its own, runs Wayland clients there, and leaves no
// process behind when it goes or is killed; so do phoc and cage.
#include "tests/support/SwayServer.h"
#include "tests/support/WlrootsServer.h"

#include "tests/support/Eventually.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hx::test::SwayServer;

// A process is gone once it no longer exists or only its zombie is left.
bool gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(SwayServer, ServesTheAskedOutputAndClientsInARuntimeDirectoryOfItsOwn)
{
    pid_t sway = -1, foot = -1;
    std::filesystem::path runtime;
    {
        SwayServer s({ 800, 600, 120, { "for_window [app_id=foot] floating enable" } });
        if (!s.running())
            GTEST_SKIP() << s.reason();
        sway = s.pid();
        runtime = s.runtimeDir();
        struct stat st { };
        ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(std::filesystem::path(s.swaySocket()).parent_path(), runtime);
        EXPECT_TRUE(std::filesystem::exists(runtime / s.waylandDisplay())) << s.waylandDisplay();

        std::string outputs = s.swaymsg({ "-t", "get_outputs" });
        EXPECT_NE(outputs.find("\"name\": \"HEADLESS-1\""), std::string::npos) << outputs;
        EXPECT_NE(outputs.find("\"width\": 800"), std::string::npos) << outputs;
        EXPECT_NE(outputs.find("\"height\": 600"), std::string::npos) << outputs;
        EXPECT_NE(outputs.find("\"refresh\": 120000"), std::string::npos) << outputs;
        std::string version = s.swaymsg({ "-t", "get_version" });
        EXPECT_NE(version.find("\"major\": 1"), std::string::npos) << version;

        // A client of ours (root's, where the tests run as root) connects
        // and gets its window; the configuration's rule floats it.
        foot = s.startClient({ "foot", "--app-id=foot" });
        ASSERT_GT(foot, 0);
        ASSERT_TRUE(s.waitForAppId("foot")) << "foot's window never showed in the tree";
        EXPECT_NE(s.swaymsg({ "-t", "get_tree" }).find("\"type\": \"floating_con\""), std::string::npos);
        EXPECT_NE(s.swaymsg({ "[app_id=nothing-here] focus" }).find("No matching node"), std::string::npos)
            << "swaymsg gives sway's error replies too";
    }
    EXPECT_TRUE(gone(foot)) << "the client outlived its server";
    EXPECT_TRUE(gone(sway)) << "sway was left running";
    EXPECT_FALSE(std::filesystem::exists(runtime)) << "the runtime directory was left behind";
}

TEST(SwayServer, KilledItAnswersNoMoreAndTwoAtOnceKeepApart)
{
    SwayServer a;
    SwayServer b;
    if (!a.running() || !b.running())
        GTEST_SKIP() << a.reason() << b.reason();
    EXPECT_NE(a.runtimeDir(), b.runtimeDir());
    EXPECT_NE(a.swaySocket(), b.swaySocket());
    pid_t pid = a.pid();
    a.kill();
    EXPECT_FALSE(a.running());
    EXPECT_TRUE(gone(pid));
    EXPECT_EQ(a.swaymsg({ "-t", "get_outputs" }), "");
    EXPECT_NE(b.swaymsg({ "-t", "get_outputs" }).find("\"active\": true"), std::string::npos)
        << "the other sway went with the killed one";
}

// A test killed outright runs no destructor: its sway must end with it.
TEST(SwayServer, DiesWithTheTestThatStartedIt)
{
    // The killed test's directories are made in one of ours, which goes
    // with us (open to nobody's sway on the way through).
    hx::test::TemporaryDirectory tmp("hx-sway-killed");
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(fds[0]);
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        auto* sway = new SwayServer;
        pid_t pid = sway->running() ? sway->pid() : -1;
        if (::write(fds[1], &pid, sizeof pid) != sizeof pid)
            std::_Exit(2);
        ::raise(SIGKILL);
    }
    ::close(fds[1]);
    pid_t sway = -1;
    ASSERT_EQ(::read(fds[0], &sway, sizeof sway), ssize_t(sizeof sway));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    if (sway <= 0)
        GTEST_SKIP() << "sway did not start";
    EXPECT_TRUE(hx::test::eventually([&] { return gone(sway); }, std::chrono::seconds(10)))
        << "sway outlived the test that started it";
    if (!gone(sway))
        ::kill(sway, SIGKILL);
}

// The children of a process (of all its threads), as the kernel lists them.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> out;
    std::error_code error;
    for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;)
            out.push_back(child);
    }
    return out;
}

// The other wlroots compositors run a start command of ours, which says when
// they are up and lasts as long as they do: it must not outlive them.
TEST(WlrootsServer, EachComesUpOnItsOwnSocketAndLeavesNoProcessBehind)
{
    for (auto kind : { hx::test::WlrootsServer::Kind::Phoc, hx::test::WlrootsServer::Kind::Cage }) {
        SCOPED_TRACE(hx::test::WlrootsServer::program(kind));
        pid_t compositor = -1;
        std::vector<pid_t> children;
        std::filesystem::path runtime;
        {
            hx::test::WlrootsServer s({ kind });
            ASSERT_TRUE(s.running()) << s.reason();
            compositor = s.pid();
            runtime = s.runtimeDir();
            EXPECT_TRUE(std::filesystem::exists(runtime / s.waylandDisplay())) << s.waylandDisplay();
            // setpriv execs the compositor: the pid is the compositor's.
            children = childrenOf(compositor);
            EXPECT_FALSE(children.empty()) << "the start command runs";
        }
        EXPECT_TRUE(gone(compositor)) << "the compositor was left running";
        for (pid_t child : children)
            EXPECT_TRUE(hx::test::eventually([&] { return gone(child); }, std::chrono::seconds(5)))
                << "its start command " << child << " outlived it";
        EXPECT_FALSE(std::filesystem::exists(runtime));
    }
}

} // namespace
