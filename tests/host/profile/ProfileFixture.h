// A fresh directory per test with a profile file in it.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

class ProfileFixture : public testing::Test {
protected:
    std::string fileText() const { return hx::test::readFile(m_file); }
    void writeFileText(const std::string& text) const { hx::test::writeFile(m_file, text); }

    hx::test::TemporaryDirectory m_temp { "hx-profile" };
    const std::filesystem::path& m_dir = m_temp.path();
    std::filesystem::path m_file = m_dir / "test.ini";
};
