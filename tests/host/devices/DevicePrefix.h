// A private host prefix for one test program, made before the first test so
// that the prefix of the process (read once) is this one, and a way to
// rewrite its [Devices] section between tests.
#pragma once

#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/MouseDriver.h>
#include <halvix/host/Prefix.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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
        hx::test::TemporaryPrefix::writeSystemIni(
            "[System]\nBootDrive=C\nScreenWidth=1024\nScreenHeight=768\n[Devices]\n" + lines + "\n");
    }

    const std::filesystem::path& root() const { return m_prefix.root(); }

    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        std::filesystem::path p = root() / name;
        hx::test::writeFile(p, text);
        return p;
    }

private:
    DevicePrefix() { hx::Prefix::current(); }
    hx::test::TemporaryPrefix m_prefix { "hx-devices" };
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
