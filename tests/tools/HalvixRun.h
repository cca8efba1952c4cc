// Runs the halvix command as a child on the test's prefix and collects its
// exit code and output.
#pragma once

#include "tests/support/TemporaryPrefix.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct HalvixResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A fresh prefix for the whole test program, made before any host call so
// that this process and its children share it.
inline const std::filesystem::path& testPrefix()
{
    static hx::test::TemporaryPrefix prefix;
    return prefix.root();
}

inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline HalvixResult runHalvix(std::vector<std::string> args)
{
    testPrefix();
    const char* buildDir = std::getenv("HX_BUILD_DIR");
    std::string const tool = std::string(buildDir ? buildDir : ".") + "/tools/halvix";
    // Output files of their own, so that runs from several threads at once
    // do not mix.
    static std::atomic<int> runs { 0 };
    std::string const run = std::to_string(runs.fetch_add(1, std::memory_order_relaxed));
    std::filesystem::path const out = testPrefix() / ("run" + run + ".out");
    std::filesystem::path const err = testPrefix() / ("run" + run + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    HalvixResult result;
    pid_t pid = 0;
    int const spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << tool;
    if (spawned != 0)
        return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}
