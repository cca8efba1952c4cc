// Each test gets its own profile file in a fresh directory, so that no test
// sees another's keys.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <halvix/profile.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Keeps its own handle on the profile file open for the whole test. Tests hand the same path to
// the code they check, then read back or plant keys through this second handle.
class ProfileFileFixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_file = (m_dir / "user.ini").string();
        m_hini = PrfOpenProfile(0, m_file.c_str());
        ASSERT_NE(m_hini, 0u);
    }
    void TearDown() override { PrfCloseProfile(m_hini); }

    void put(const char* app, const char* key, const char* value)
    {
        // A failed assertion here returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(PrfWriteProfileString(m_hini, app, key, value)) << key;
    }
    // The stored string, or "<missing>".
    std::string get(const char* app, const char* key)
    {
        char buffer[256];
        ULONG size = 0;
        // Asking for the size first tells a missing key from one stored with an empty value.
        if (!PrfQueryProfileSize(m_hini, app, key, &size))
            return "<missing>";
        PrfQueryProfileString(m_hini, app, key, "", buffer, sizeof buffer);
        return buffer;
    }
    std::string keyList(const char* app)
    {
        char buffer[2048];
        // A null key lists the key names, and a null app the application names, each ended by a
        // zero byte; building the string with n keeps those zeros.
        ULONG const n = PrfQueryProfileString(m_hini, app, nullptr, nullptr, buffer, sizeof buffer);
        return std::string(buffer, n);
    }

    std::vector<std::string> keyNames(const char* app)
    {
        std::vector<std::string> names;
        std::string const list = keyList(app);
        // For "a\0bc\0\0" the walk reads at 0 and 2, then stops at the zero at 5.
        for (std::size_t at = 0; at < list.size() && list[at]; at += names.back().size() + 1)
            names.emplace_back(list.c_str() + at);
        return names;
    }

    hx::test::TemporaryDirectory m_temp { "hx-settings" };
    // Refers into m_temp, which must therefore stay declared before it.
    const std::filesystem::path& m_dir = m_temp.path();
    std::string m_file;
    HINI m_hini = 0;
};
