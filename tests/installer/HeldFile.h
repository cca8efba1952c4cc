// A file of a test prefix held open by another process (see FileHolder.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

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
    pid_t m_pid = -1;
    int m_toHolder = -1;
    int m_fromHolder = -1;
    bool m_held = false;
};

} // namespace pelvor::test
