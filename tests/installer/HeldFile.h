// A file of a test prefix held open by another process (see FileHolder.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace hx::test {
class Process;
}

namespace pelvor::test {

class HeldFile {
public:
    // Starts the holder and waits until it holds the file.
    HeldFile(const std::filesystem::path& prefix, const std::string& hostPath);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return m_held; }
    // Lets the holder go; returns what it read from its handle at the end.
    std::string release();

private:
    // Killed, if still running, with the HeldFile.
    std::unique_ptr<hx::test::Process> m_holder;
    bool m_held = false;
};

} // namespace pelvor::test
