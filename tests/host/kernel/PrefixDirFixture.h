// A test of its own Prefix objects: each test gets a fresh temporary
// directory (removed afterwards) whose "prefix" does not exist yet, so that
// the process-wide prefix stays out of the way.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class PrefixDirFixture : public ::testing::Test {
protected:
    std::filesystem::path root() const { return m_dir / "prefix"; }

    static std::string readFile(const std::filesystem::path& path) { return hx::test::readFile(path); }

    hx::test::TemporaryDirectory m_temp { "hx-prefix" };
    const std::filesystem::path& m_dir = m_temp.path();
};
