// A fresh directory per test with a profile file in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

class ProfileFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_file = m_dir / "test.ini";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string fileText() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void writeFileText(const std::string& text) const
    {
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << text;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_file;
};
