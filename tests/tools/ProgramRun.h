// Runs one of the built programs as a child with extra environment
// entries, in a given working directory, with standard input on /dev/null,
// and collects its exit code and output. A child still running after the
// deadline is killed and counts as exit code -1.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::filesystem::path builtProgram(const std::string& relative)
{
    const char* build = std::getenv("HX_BUILD_DIR");
    return std::filesystem::path(build ? build : ".") / relative;
}

// args[0] is the program's path below the build directory; env entries
// NAME=value replace the inherited ones of that name.
inline ProgramResult runProgram(std::vector<std::string> args, const std::vector<std::string>& env,
    const std::filesystem::path& cwd, std::chrono::seconds deadline = std::chrono::seconds(30))
{
    args[0] = builtProgram(args[0]).string();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& mine : env)
            replaced = replaced || entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ProgramResult result;
    const hx::test::TemporaryDirectory outputDir("hx-run");
    const std::filesystem::path& outputs = outputDir.path();
    std::string out = (outputs / "out").string(), err = (outputs / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        auto end = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    }
    result.out = hx::test::readFile(out);
    result.err += hx::test::readFile(err);
    return result;
}
