// Runs one of the built programs as a child with extra environment
// entries, in a given working directory, with standard input on /dev/null,
// and collects its exit code and output. A child still running after the
// deadline is killed and counts as exit code -1.
#pragma once

#include "tests/support/Process.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// args[0] is the program's path below the build directory; env entries
// NAME=value replace the inherited ones of that name.
inline ProgramResult runProgram(std::vector<std::string> args, const std::vector<std::string>& env,
    const std::filesystem::path& cwd, std::chrono::seconds deadline = std::chrono::seconds(30))
{
    hx::test::ProcessOptions options;
    args[0] = hx::test::builtProgram(args[0]).string();
    options.args = std::move(args);
    options.env = env;
    options.cwd = cwd;
    hx::test::ProcessResult run = hx::test::runProcess(options, deadline);
    bool exited = run.status.exited && run.status.signal == 0;
    return { exited ? run.status.code : -1, std::move(run.out), std::move(run.err) };
}
