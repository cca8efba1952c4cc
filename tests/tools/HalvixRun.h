// Runs the halvix command as a child on the test's prefix and collects its
// exit code and output.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/TemporaryPrefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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
    return hx::test::readFile(path);
}

inline HalvixResult runHalvix(std::vector<std::string> args)
{
    testPrefix();
    hx::test::ProcessOptions options;
    options.args = { hx::test::builtProgram("tools/halvix").string() };
    options.args.insert(options.args.end(), args.begin(), args.end());
    hx::test::ProcessResult run = hx::test::runProcess(options, std::chrono::seconds(60));
    EXPECT_TRUE(run.status.exited) << options.args[0] << ": " << run.err;
    bool exited = run.status.exited && run.status.signal == 0;
    return { exited ? run.status.code : -1, std::move(run.out), std::move(run.err) };
}
