// A private prefix for one test program (drives C, D and E), made before
// the first host call so that the process's prefix is this one, and a
// fixture that gives each test its own directory C:\<test name>.
#pragma once

#include "tests/support/TemporaryPrefix.h"

#include <halvix/files.h>
#include <halvix/host/Prefix.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class FilesPrefix {
public:
    static FilesPrefix& instance()
    {
        static FilesPrefix prefix;
        return prefix;
    }
    const std::filesystem::path& root() const { return m_prefix.root(); }
    std::filesystem::path drive(char letter) const { return root() / "drives" / std::string(1, letter); }

private:
    FilesPrefix()
    {
        for (char letter : { 'C', 'D', 'E' })
            std::filesystem::create_directories(drive(letter));
        hx::Prefix::current();
    }
    hx::test::TemporaryPrefix m_prefix { "hx-files" };
};

using hx::test::readFile;
using hx::test::writeFile;

class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : m_name) {
            if (c == '/')
                c = '_';
        }
        std::filesystem::remove_all(dir());
        std::filesystem::create_directories(dir());
        m_cwd = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        std::error_code ec;
        std::filesystem::permissions(dir(), std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir(), ec);
    }

    // The test's own directory on drive C, in Linux and in host terms.
    std::filesystem::path dir() const { return FilesPrefix::instance().drive('C') / m_name; }
    std::filesystem::path linux(const std::string& relative) const { return dir() / relative; }
    std::string host(const std::string& relative = {}) const
    {
        std::string path = "C:\\" + m_name;
        return relative.empty() ? path : path + "\\" + relative;
    }

    static APIRET openFile(const std::string& path, HFILE* hf, ULONG flags, ULONG mode, ULONG* action = nullptr)
    {
        ULONG ignored = 0;
        return DosOpen(path.c_str(), hf, action ? action : &ignored, 0, FILE_NORMAL, flags, mode, nullptr);
    }

private:
    std::string m_name;
    std::filesystem::path m_cwd;
};
