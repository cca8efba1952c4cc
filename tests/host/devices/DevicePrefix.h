// A private host prefix for one test program, made before the first test so
// that the prefix of the process (read once) is this one, and a way to
// rewrite its [Devices] section between tests.
#pragma once

#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class DevicePrefix {
public:
    static DevicePrefix& instance()
    {
        static DevicePrefix prefix;
        return prefix;
    }

    // Replaces the [Devices] section; lines like "COM1=mouse".
    void setDevices(const std::string& lines)
    {
        std::ofstream out(m_root / "system.ini", std::ios::trunc);
        out << "[System]\nBootDrive=C\nScreenWidth=1024\nScreenHeight=768\n[Devices]\n" << lines << "\n";
        out.close();
        hx::Prefix::current().reload();
    }

    const std::filesystem::path& root() const { return m_root; }

    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        std::filesystem::path p = m_root / name;
        std::ofstream(p, std::ios::trunc) << text;
        return p;
    }

private:
    DevicePrefix()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-devices-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        ::setenv("HALVIX_PREFIX", m_root.c_str(), 1);
        hx::Prefix::current();
    }
    ~DevicePrefix()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::filesystem::path m_root;
};

// Each test starts with a fresh driver and the devices it names.
class DevicePrefixTest : public testing::Test {
protected:
    void useDevices(const std::string& lines)
    {
        DevicePrefix::instance().setDevices(lines);
        hx::MouseDriver::shared().reset();
    }
};
